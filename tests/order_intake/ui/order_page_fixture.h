#pragma once

// What the order page's tests and the gallery open: a catalogue with an
// inactive item and its active twin, and a received order whose mail has
// matched lines, lines to check, red lines and lines that are no items.

#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/catalog.h"
#include "order_intake/engine/customer.h"
#include "order_intake/mail/model.h"
#include "platform/ui/completion.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace order_page_fixture {

using namespace Qt::StringLiterals;

inline order_intake::Catalog catalog()
{
    return order_intake::Catalog::fromSheet(platform::Sheet{
        {u"Κωδικός"_s, u"Περιγραφή"_s, u"Ενεργό"_s, u"Τεμ/Κιβώτιο"_s, u"Βοηθητικός Κωδικός"_s, u"Όνομα - Προμηθευτής"_s},
        {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"ΝΑΙ"_s, u"6"_s, u"520100"_s, u"MONIN Hellas"_s},
         {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"ΝΑΙ"_s, u"6"_s, u"520101"_s, u"MONIN Hellas"_s},
         {u"S102"_s, u"Σιρόπι βανίλια 700ml"_s, u"ΝΑΙ"_s, u"6"_s, QString(), u"MONIN Hellas"_s},
         {u"L200"_s, u"Λικέρ καρύδα 700ml"_s, u"ΟΧΙ"_s, u"12"_s, QString(), u"Ποτοποιία Βορείου Ελλάδος"_s},
         {u"L201"_s, u"Λικέρ καρύδα 700 ml νέο"_s, u"ΝΑΙ"_s, u"12"_s, QString(), u"Ποτοποιία Βορείου Ελλάδος"_s},
         {u"W300"_s, u"Νερό φυσικό 500ml"_s, u"ΝΑΙ"_s, u"24"_s, u"W-500"_s, u"Ζαγόρι Α.Ε."_s},
         {u"K400"_s, u"Κύπελλα χάρτινα 250ml"_s, u"ΝΑΙ"_s, QString(), QString(), QString()},
         {u"K401"_s, u"Καλαμάκια χάρτινα"_s, u"ΝΑΙ"_s, QString(), QString(), QString()},
         {u"C500"_s, u"Καφές φίλτρου Colombia Supremo αλεσμένος για μηχανές espresso 1kg"_s, u"ΝΑΙ"_s, u"10"_s,
          u"CF-COL-1000"_s, u"Κάβα Διανομή Ποτών Θεσσαλονίκης Α.Ε."_s}}});
}

// The mail's lines: rows came from lines 1 to 4; lines 5 and 6 look like
// items but gave none (red); the rest are no items.
inline QStringList mailLines()
{
    return {u"Καλημέρα σας,"_s,
            u"Σιρόπι φράουλα 2 κιβ"_s,
            u"Σιροπι καραμελα 3"_s,
            u"Λικέρ καρύδα 1 κιβ"_s,
            u"Νερό 500 2 κιβώτια"_s,
            u"Ποτήρια χάρτινα 250ml 5 τεμ"_s,
            u"Καλαμάκια 3 κιβ"_s,
            u""_s,
            u"Ευχαριστώ"_s};
}

inline order_intake::Row row(const QString &src, const QString &code, const QString &name, const QString &qty,
                             const QString &unit, int score, const QString &how)
{
    order_intake::Row made;
    made.src = src;
    made.code = code;
    made.name = name;
    made.qty = qty;
    made.unit = unit;
    made.score = score;
    made.how = how;
    return made;
}

// A relay order of a known customer, its rows' totals filled from the state's catalogue.
inline std::shared_ptr<order_intake::Order> order(const order_intake::AppState &state,
                                                  const QString &id = u"m:7"_s)
{
    auto made = std::make_shared<order_intake::Order>();
    made->header = {id, u"orders@alfa.gr"_s, u"Μάρκετ Αλφα"_s, u"Παραγγελία 17"_s,
                    QDateTime::currentDateTime().addSecs(-600), false};
    made->mail.from = made->header.from;
    made->mail.name = made->header.name;
    made->mail.subject = made->header.subject;
    made->mail.lines = mailLines();
    made->customer = order_intake::Customer{u"1024"_s, u"Μάρκετ Αλφα"_s};
    made->customerSure = true;
    made->orderNo = u"17"_s;
    made->rows = {row(u"Σιρόπι φράουλα 2 κιβ"_s, u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 95, u"λέξεις"_s),
                  row(u"Σιροπι καραμελα 3"_s, u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s, u"ΤΕΜ"_s, 70, u"λέξεις"_s),
                  row(u"Λικέρ καρύδα 1 κιβ"_s, u"L200"_s, u"Λικέρ καρύδα 700ml"_s, u"1"_s, u"ΚΙΒ"_s, 92, u"λέξεις"_s),
                  row(u"Νερό 500 2 κιβώτια"_s, u"W300"_s, u"Νερό φυσικό 500ml"_s, u"2"_s, u"ΚΙΒ"_s, 60, u"λέξεις"_s)};
    for (order_intake::Row &line : made->rows)
        state.fillTotals(line);
    return made;
}

// A mail source whose reading waits until it is let go.
class GatedMailSource final : public order_intake::MailSource
{
public:
    order_intake::MailRead message;
    platform::ui::Completion<bool> gate;

    QCoro::Task<QList<order_intake::MailHeader>> list(int) override { co_return {}; }
    QCoro::Task<order_intake::MailRead> read(QString) override
    {
        co_await gate;
        co_return message;
    }
    QString label() const override { return u"gated"_s; }
};

} // namespace order_page_fixture
