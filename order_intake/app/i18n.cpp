#include "order_intake/app/i18n.h"

#include "platform/regex/ecma_regex.h"

#include <QHash>
#include <QRegularExpression>


using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

struct Translation
{
    QStringView greek;
    QStringView english;
};

// Greek source text -> English text, with the same placeholders. Keys are the
// exact texts the code passes (punctuation and line breaks included).
constexpr Translation translations[] = {
    {u"Εισερχόμενα", u"Inbox"},
    {u"Ρυθμίσεις", u"Settings"},
    {u"Είδη", u"Items"},
    {u"Πελάτες", u"Customers"},
    {u"Τεμάχια ανά κιβώτιο", u"Pieces per box"},
    {u"Αποστολή Excel στο γραφείο", u"Send Excel to office"},
    {u"Εξαγωγή Excel", u"Export Excel"},
    {u"Γράψτε το όνομα του πελάτη.", u"Enter the customer name."},
    {u"Σφάλμα: {0}", u"Error: {0}"},
    {u"Αποθηκεύτηκε: {0}", u"Saved: {0}"},
    {u"πριν {0} ημέρες", u"{0} days ago"},
    {u"σήμερα", u"today"},
    {u"χθες", u"yesterday"},
    {u"Δε", u"Mon"},
    {u"Τρ", u"Tue"},
    {u"Τε", u"Wed"},
    {u"Πε", u"Thu"},
    {u"Πα", u"Fri"},
    {u"Σα", u"Sat"},
    {u"Κυ", u"Sun"},
    {u"ΚΙΒ", u"BOX"},
    {u"ΤΕΜ", u"PCS"},
    {u"ΑΦΜ", u"Tax ID"},
    // Greek verb endings appended to a translated stem.
    {u"ει", u""},
    {u"ουν", u""},
};

const QHash<QStringView, QStringView> &englishOf()
{
    static const QHash<QStringView, QStringView> table = [] {
        QHash<QStringView, QStringView> hash;
        for (const Translation &row : translations)
            hash.insert(row.greek, row.english);
        return hash;
    }();
    return table;
}

} // namespace

OrderI18n &OrderI18n::instance()
{
    static OrderI18n i18n;
    return i18n;
}

QString OrderI18n::language()
{
    return instance().m_english ? u"en"_s : u"el"_s;
}

QString OrderI18n::use(QStringView language)
{
    const bool english = language == u"en";
    if (instance().m_english.exchange(english) != english)
        Q_EMIT instance().changed();
    return normalise(language);
}

QString OrderI18n::normalise(QStringView language)
{
    return language == u"en" ? u"en"_s : u"el"_s;
}

QString OrderI18n::translate(const QString &text)
{
    if (!instance().m_english)
        return text;
    const auto it = englishOf().constFind(text);
    return it == englishOf().cend() ? text : it->toString();
}

QString OrderI18n::originalLabel(const QString &label)
{
    if (!instance().m_english)
        return label;
    for (const Translation &row : translations) {
        if (row.english == label)
            return row.greek.toString();
    }
    return label;
}

QString tr(const QString &text)
{
    return OrderI18n::translate(text);
}

QString trf(const QString &text, const QList<std::optional<QString>> &args)
{
    static const QRegularExpression placeholder = platform::ecmaRegex(uR"(\{(\d+)\})");
    return platform::replaceMatches(tr(text), placeholder, [&args](const QRegularExpressionMatch &match) {
        bool ok = false;
        const qsizetype index = match.capturedView(1).toLongLong(&ok);
        if (!ok || index >= args.size())
            return match.captured(0);
        return args.at(index).value_or(QString());
    });
}

} // namespace order_intake
