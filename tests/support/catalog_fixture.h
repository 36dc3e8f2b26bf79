#pragma once

// A catalogue of any size with Greek and Latin names, accents, codes, pieces
// per box and every tenth item inactive, the way ERP exports look; for screen
// tests, the screen gallery and benchmarks.
#include "order_intake/engine/catalog.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QStringList>

namespace test_support {

inline order_intake::Catalog fixtureCatalog(int count)
{
    using namespace Qt::StringLiterals;
    const QStringList brands = {u"MONIN"_s, u"Βίκος"_s, u"ΖΑΓΟΡΙ"_s, u"Δωδώνη"_s, u"GIFFARD"_s, u"Μεβγάλ"_s,
                                u"DA VINCI"_s, u"Λουξ"_s};
    const QStringList products = {u"Σιρόπι"_s, u"Λικέρ"_s, u"Νερό"_s, u"Φέτα ΠΟΠ"_s, u"Χυμός"_s, u"Πουρές"_s,
                                  u"Γιαούρτι στραγγιστό"_s, u"Sauce"_s, u"Αναψυκτικό"_s};
    const QStringList flavours = {u"βανίλια"_s, u"φράουλα"_s, u"καραμέλα"_s, u"mango"_s, u"λεμόνι"_s,
                                  u"φουντούκι"_s, u"σοκολάτα"_s};
    const QStringList sizes = {u"700ml"_s, u"1lt"_s, u"500ml"_s, u"400γρ"_s, u"1,5lt"_s, u"250ml"_s};
    const QStringList perBox = {u"6"_s, u"12"_s, u"24"_s, QString(), u"1,5"_s};
    QList<QStringList> rows;
    rows.reserve(count);
    quint32 seed = 2026;
    const auto next = [&seed](qsizetype bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(bound));
    };
    for (int i = 1; i <= count; ++i) {
        const QString name = brands[next(brands.size())] + u' ' + products[next(products.size())] + u' '
                             + flavours[next(flavours.size())] + u' ' + sizes[next(sizes.size())];
        rows.append({u"ITM-%1"_s.arg(i, 5, 10, QChar(u'0')), name, i % 10 == 0 ? u"ΟΧΙ"_s : u"ΝΑΙ"_s,
                     perBox[next(perBox.size())]});
    }
    return order_intake::Catalog::fromSheet(
        platform::Sheet{{u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s}, rows});
}

} // namespace test_support
