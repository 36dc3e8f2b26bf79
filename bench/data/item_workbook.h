#pragma once

// The ERP item workbook of the reading and catalogue benchmarks: 30,000 rows of
// code, description, barcode, active flag and pieces per box, texts as shared
// strings, the way an ERP exports it.
#include "tests/support/xlsx_builder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace bench_data {

struct Workbook
{
    QByteArray bytes;
    QMap<QString, QByteArray> parts;
    qint64 unpackedBytes = 0;
};

inline Workbook workbookOf(const test_support::XlsxBuilder &builder)
{
    Workbook made;
    made.bytes = builder.build();
    made.parts = builder.parts();
    for (const QByteArray &part : std::as_const(made.parts))
        made.unpackedBytes += part.size();
    return made;
}

inline constexpr int itemCount = 30000;

inline const Workbook &itemWorkbook()
{
    using namespace Qt::StringLiterals;
    static const Workbook workbook = [] {
        const QStringList brands = {u"MONIN"_s, u"GIFFARD"_s, u"ΒΙΚΟΣ"_s, u"ΖΑΓΟΡΙ"_s, u"ΔΩΔΩΝΗ"_s,
                                    u"ABSOLUT"_s, u"ΜΕΒΓΑΛ"_s, u"DA VINCI"_s};
        const QStringList products = {u"ΣΙΡΟΠΙ"_s, u"ΛΙΚΕΡ"_s, u"ΝΕΡΟ"_s, u"ΦΕΤΑ ΠΟΠ"_s, u"ΧΥΜΟΣ"_s,
                                      u"PUREE"_s, u"ΓΙΑΟΥΡΤΙ"_s, u"VODKA"_s, u"SAUCE"_s};
        const QStringList flavours = {u"ΒΑΝΙΛΙΑ"_s, u"ΦΡΑΟΥΛΑ"_s, u"ΚΑΡΑΜΕΛΑ"_s, u"MANGO"_s, u"ΛΕΜΟΝΙ"_s,
                                      u"ΦΟΥΝΤΟΥΚΙ"_s, u"CHOCOLATE"_s};
        const QStringList sizes = {u"700ML"_s, u"1LT"_s, u"500ML"_s, u"400ΓΡ"_s, u"1,5LT"_s, u"250ML"_s};
        QList<QVariantList> rows = {
            {u"Κωδικός"_s, u"Περιγραφή"_s, u"Barcode"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s}};
        quint32 seed = 12345;
        const auto next = [&seed](int bound) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(bound));
        };
        for (int i = 1; i <= itemCount; ++i) {
            const QString description = brands[next(brands.size())] + u' ' + products[next(products.size())] + u' '
                + flavours[next(flavours.size())] + u' ' + sizes[next(sizes.size())] + u" Νο "_s
                + QString::number(i);
            rows.append({u"ITM-%1"_s.arg(i, 5, 10, QChar(u'0')), description,
                         u"520%1"_s.arg(1000000000LL + i * 7919LL % 1000000000LL), next(10) ? u"ΝΑΙ"_s : u"ΟΧΙ"_s,
                         QList<int>{6, 12, 24, 1}[next(4)]});
        }
        test_support::XlsxBuilder builder;
        builder.addSheet(u"Είδη"_s, rows);
        return workbookOf(builder);
    }();
    return workbook;
}

} // namespace bench_data
