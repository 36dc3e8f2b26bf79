/*
 * Computes what the format chips offer, choose and show, without touching a widget. Each function
 * works from its arguments, the constant tables and the current language, so the picker can call
 * them in any order.
 */
#include "order_intake/ui/settings/excel_layout.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order_workbook.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace order_intake::excel_layout {

// Built on each call, so the translated labels follow the current language.
QList<std::pair<QString, QString>> layouts()
{
    QList<std::pair<QString, QString>> chips = {{u"general"_s, order_intake::tr(u"Γενικό (όπως σήμερα)"_s)}};
    for (const ErpLayout &layout : erpLayouts())
        chips.append({layout.key, layout.label});
    chips.append({u"custom"_s, order_intake::tr(u"Δική μου μορφή"_s)});
    return chips;
}

const QStringList &defaultColumns()
{
    static const QStringList columns = {u"customerCode"_s, u"itemCode"_s, u"pieces"_s, u"date"_s, u"orderNo"_s};
    return columns;
}

// With the column "date" picked, going from "custom" to "general" and back still gives "date";
// only an empty list is filled with the defaults.
Choice chooseLayout(const Choice &current, const QString &key)
{
    if (key == u"custom"_s && current.columns.isEmpty())
        return {key, defaultColumns()};
    return {key, current.columns};
}

// Removing pieces from itemCode, pieces, date and picking it again gives itemCode, date, pieces.
// It appends without looking, so selected expects a key that is not yet in the list.
Choice toggleColumn(const Choice &current, const QString &key, bool selected)
{
    QStringList columns = current.columns;
    if (selected)
        columns.append(key);
    else
        columns.removeAll(key);
    return {current.format, columns};
}

QString columnLabel(const QStringList &columns, const QString &key, const QString &header)
{
    const qsizetype at = columns.indexOf(key);
    // indexOf() counts from 0 and gives -1 for a missing key: the key at index 2 gets "3. " before
    // its header.
    return at < 0 ? header : QString::number(at + 1) + u". "_s + header;
}

QString hint(const QString &format)
{
    if (format == u"general"_s)
        return order_intake::tr(u"Το Excel με τα στοιχεία της παραγγελίας επάνω και τα είδη από κάτω, όπως πάντα."_s);
    if (format == u"custom"_s)
        return order_intake::tr(u"Πατήστε τις στήλες με τη σειρά που τις θέλετε. Ξαναπάτημα = αφαίρεση."_s);
    // Any format other than the two above gets this text, including a key no layout has.
    return order_intake::tr(
        u"Μία γραμμή για κάθε είδος, με την ποσότητα σε τεμάχια, για εισαγωγή στο ERP. Δοκιμάστε το πρώτα με μια παραγγελία: αν το πρότυπο εισαγωγής της εγκατάστασης θέλει άλλες στήλες, «Δική μου μορφή»."_s);
}

QString sample(const QString &key)
{
    static const QHash<QString, QString> plain = {
        {u"date"_s, u"13/10/2026"_s},  {u"customerCode"_s, u"30.0123"_s},
        {u"afm"_s, u"099999999"_s},    {u"orderNo"_s, u"4512"_s},
        {u"itemCode"_s, u"BAR001"_s},  {u"itemName"_s, u"Barzini Aperitivo 0,7L"_s},
        {u"pieces"_s, u"12"_s},        {u"boxes"_s, u"2"_s},
        {u"qty"_s, u"2"_s},
    };
    // The table keeps the source texts and translation happens on each call; a translated text
    // stored in a static would stay in the first language used.
    static const QHash<QString, QString> translated = {
        {u"customer"_s, u"Κάβα Παράδειγμα"_s},
        {u"unit"_s, u"ΚΙΒ"_s},
        {u"salesName"_s, u"Νίκος"_s},
        {u"note"_s, u"Παραγγελία εβδομάδας"_s},
    };
    if (const auto found = translated.constFind(key); found != translated.cend())
        return order_intake::tr(*found);
    return plain.value(key);
}

} // namespace order_intake::excel_layout
