#pragma once

// The tables of the workbook benchmarks, the same on every run: a customer
// table of twelve columns (ten texts, two numbers) and the business export of
// twenty-seven text columns, some of them often empty.
#include "platform/xlsx/xlsx_writer.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace bench_data {

using namespace Qt::StringLiterals;

struct Table
{
    QStringList headers;
    QList<QList<platform::CellValue>> rows;
};

// A fixed pseudo-random sequence.
class Draw
{
public:
    int below(int bound)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return int((m_seed >> 8) % quint32(bound));
    }

    const QString &pick(const QStringList &choices) { return choices[below(int(choices.size()))]; }

    // A text of that many decimal digits.
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }

private:
    quint32 m_seed = 12345;
};

namespace words {
inline const QStringList names = {u"Μάρκετ"_s, u"Καφέ"_s, u"Ταβέρνα"_s, u"Φούρνος"_s, u"Κάβα"_s,
                                  u"Mini Market"_s, u"Ζαχαροπλαστείο"_s, u"Cafe Bar"_s};
inline const QStringList surnames = {u"Παπαδόπουλος"_s, u"Νικολάου"_s, u"Γεωργίου"_s, u"Ιωάννου"_s,
                                     u"Κωνσταντίνου"_s, u"Δημητρίου"_s, u"Αθανασίου"_s};
inline const QStringList streets = {u"Ερμού"_s, u"Αθηνάς"_s, u"Πατησίων"_s, u"Εγνατίας"_s,
                                    u"Κηφισίας"_s, u"Τσιμισκή"_s, u"Βασ. Σοφίας"_s};
inline const QStringList cities = {u"Αθήνα"_s, u"Θεσσαλονίκη"_s, u"Πάτρα"_s, u"Ηράκλειο"_s,
                                   u"Λάρισα"_s, u"Βόλος"_s, u"Ιωάννινα"_s, u"Χανιά"_s};
inline const QStringList regions = {u"Αττική"_s, u"Κεντρική Μακεδονία"_s, u"Δυτική Ελλάδα"_s, u"Κρήτη"_s,
                                    u"Θεσσαλία"_s, u"Ήπειρος"_s};
inline const QStringList categories = {u"Εστίαση"_s, u"Τρόφιμα"_s, u"Ποτά"_s, u"Ξενοδοχεία"_s,
                                       u"Λιανική"_s};
} // namespace words

inline const QStringList customerHeaders = {u"Κωδικός"_s, u"Επωνυμία"_s, u"Διεύθυνση"_s, u"Πόλη"_s,
                                            u"ΤΚ"_s,      u"Τηλέφωνο"_s, u"Email"_s,     u"ΑΦΜ"_s,
                                            u"Κατηγορία"_s, u"Ενεργός"_s, u"Υπάλληλοι"_s, u"Τζίρος"_s};

// Customer row `number` of the customer table: code, name, address, city, post
// code, phone, email, VAT number, category, active flag, employees and turnover.
inline QList<platform::CellValue> customerRow(Draw &draw, int number)
{
    return {u"ΠΕΛ-%1"_s.arg(number, 6, 10, QChar(u'0')), draw.pick(words::names) + u' ' + draw.pick(words::surnames),
            draw.pick(words::streets) + u' ' + QString::number(1 + draw.below(200)), draw.pick(words::cities),
            draw.digits(5), u"210 "_s + draw.digits(7), u"info"_s + QString::number(number) + u"@example.gr"_s,
            draw.digits(9), draw.pick(words::categories), draw.below(10) ? u"ΝΑΙ"_s : u"ΟΧΙ"_s,
            double(1 + draw.below(250)), double(draw.below(50000000)) / 100};
}

inline Table customerTable(int rowCount)
{
    Table table{customerHeaders, {}};
    table.rows.reserve(rowCount);
    Draw draw;
    for (int i = 1; i <= rowCount; ++i)
        table.rows.append(customerRow(draw, i));
    return table;
}

// The business export: twenty-seven text columns, coordinates and amounts as
// texts, the dates and contact details of a business often missing.
inline Table businessExport(int rowCount)
{
    Table table{{u"Επωνυμία"_s, u"Τομέας"_s, u"Κατηγορία"_s, u"Περιοχή"_s, u"Περιφέρεια"_s,
                 u"Διεύθυνση"_s, u"Τηλέφωνο"_s, u"Σωστό τηλέφωνο"_s, u"Email"_s, u"Ιστοσελίδα"_s,
                 u"Παρουσία στο ίντερνετ"_s, u"Αλυσίδα"_s, u"Κατάσταση"_s, u"Επανάκληση"_s, u"Ραντεβού"_s,
                 u"Σημείωση ραντεβού"_s, u"Υπεύθυνος"_s, u"Ρόλος υπευθύνου"_s, u"Τηλέφωνο υπευθύνου"_s,
                 u"Ευκαιρία"_s, u"Αξία €"_s, u"Ετικέτες"_s, u"Σημειώσεις"_s, u"Τελευταία κλήση από"_s,
                 u"Τελευταία κλήση"_s, u"Γεωγρ. πλάτος"_s, u"Γεωγρ. μήκος"_s},
                {}};
    table.rows.reserve(rowCount);
    Draw draw;
    const auto sometimes = [&draw](QString text) { return draw.below(4) == 0 ? platform::CellValue(text) : platform::CellValue(); };
    for (int i = 1; i <= rowCount; ++i) {
        const QString city = draw.pick(words::cities);
        table.rows.append({draw.pick(words::names) + u' ' + draw.pick(words::surnames) + u' ' + QString::number(i),
                           u"Εμπόριο"_s, draw.pick(words::categories), city, draw.pick(words::regions),
                           draw.pick(words::streets) + u' ' + QString::number(1 + draw.below(200)) + u", "_s + city,
                           u"210 "_s + draw.digits(7), sometimes(u"69"_s + draw.digits(8)),
                           sometimes(u"info"_s + QString::number(i) + u"@example.gr"_s),
                           sometimes(u"https://www.example"_s + QString::number(i) + u".gr"_s),
                           draw.below(2) ? u"Ιστοσελίδα"_s : u"Μόνο κοινωνικά δίκτυα"_s,
                           draw.below(8) ? platform::CellValue() : platform::CellValue(u"Ναι"_s),
                           draw.below(3) ? u"Ανοιχτή"_s : u"Ενδιαφέρεται"_s, sometimes(u"5/3/2025"_s),
                           sometimes(u"12/3/2025 10:30"_s), sometimes(u"Μετά τις 10"_s),
                           sometimes(draw.pick(words::surnames)), sometimes(u"Ιδιοκτήτης"_s),
                           sometimes(u"69"_s + draw.digits(8)), sometimes(u"Προσφορά"_s),
                           sometimes(QString::number(100 * (1 + draw.below(50)))), sometimes(u"καφές, ποτά"_s),
                           sometimes(u"Θέλει κατάλογο"_s), sometimes(draw.pick(words::surnames)),
                           sometimes(u"4/3/2025 12:15"_s), u"37."_s + draw.digits(6),
                           u"23."_s + draw.digits(6)});
    }
    return table;
}

} // namespace bench_data
