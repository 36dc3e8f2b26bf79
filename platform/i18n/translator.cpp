#include "platform/i18n/translator.h"

namespace platform {

namespace {

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

// The index of a placeholder's digits; none past the largest list index.
std::optional<qsizetype> placeholderIndex(QStringView digits)
{
    qsizetype index = 0;
    for (const QChar digit : digits) {
        index = index * 10 + (digit.unicode() - u'0');
        if (index > 0xFFFFFF)
            return std::nullopt;
    }
    return index;
}

} // namespace

Translator::Translator(std::initializer_list<std::span<const Translation>> tables)
    : m_tables(tables)
{
    for (const std::span<const Translation> table : m_tables) {
        for (const Translation &row : table) {
            if (!m_englishOf.contains(view(row.greek)))
                m_englishOf.insert(view(row.greek), view(row.english));
        }
    }
}

bool Translator::isEnglish() const
{
    return m_english;
}

void Translator::setEnglish(bool english)
{
    if (m_english.exchange(english) != english)
        Q_EMIT changed();
}

QString Translator::lookup(const QString &text) const
{
    if (!m_english)
        return text;
    const auto it = m_englishOf.constFind(QStringView(text));
    // The table's own characters: nothing is copied.
    return it == m_englishOf.cend() ? text : QString::fromRawData(it->data(), it->size());
}

QString Translator::lookupFilled(const QString &text, const QList<std::optional<QString>> &args) const
{
    return fillPlaceholders(lookup(text), args);
}

QString Translator::lookupCounted(qint64 count, const QString &one, const QString &many,
                                  const QList<std::optional<QString>> &args) const
{
    return lookupFilled(count == 1 ? one : many, args);
}

bool Translator::hasEnglish(QStringView greek) const
{
    return m_englishOf.contains(greek);
}

std::optional<QString> Translator::greekOf(QStringView english) const
{
    for (const std::span<const Translation> table : m_tables) {
        for (const Translation &row : table) {
            if (view(row.english) == english)
                return view(row.greek).toString();
        }
    }
    return std::nullopt;
}

QString fillPlaceholders(const QString &text, const QList<std::optional<QString>> &args)
{
    QString result;
    result.reserve(text.size());
    qsizetype done = 0;
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', open + 1)) {
        qsizetype close = open + 1;
        while (close < text.size() && text.at(close).unicode() >= u'0' && text.at(close).unicode() <= u'9')
            ++close;
        if (close == open + 1 || close == text.size() || text.at(close) != u'}')
            continue;
        const std::optional<qsizetype> index = placeholderIndex(QStringView(text).sliced(open + 1, close - open - 1));
        if (!index || *index >= args.size())
            continue;
        result += QStringView(text).sliced(done, open - done);
        result += args.at(*index).value_or(QString());
        done = close + 1;
        open = close;
    }
    result += QStringView(text).sliced(done);
    return result;
}

} // namespace platform
