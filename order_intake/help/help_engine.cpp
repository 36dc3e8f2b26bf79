#include "order_intake/help/help_engine.h"

#include <algorithm>
#include <utility>

namespace order_intake {

using namespace Qt::StringLiterals;

namespace {

QChar fold(QChar c)
{
    switch (c.unicode()) {
    case u'ά': return u'α';
    case u'έ': return u'ε';
    case u'ή': return u'η';
    case u'ί':
    case u'ϊ':
    case u'ΐ': return u'ι';
    case u'ό': return u'ο';
    case u'ύ':
    case u'ϋ':
    case u'ΰ': return u'υ';
    case u'ώ': return u'ω';
    case u'ς': return u'σ';
    default: return c;
    }
}

bool kept(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'α' && u <= u'ω');
}

const QSet<QString> &stopWords()
{
    static const QSet<QString> words{
        u"και"_s,  u"στο"_s,   u"στη"_s,   u"στην"_s,  u"στον"_s, u"στα"_s,  u"στις"_s, u"στους"_s,
        u"απο"_s,  u"για"_s,   u"μια"_s,   u"ενα"_s,   u"ενας"_s, u"μου"_s,  u"σου"_s,  u"την"_s,
        u"τον"_s,  u"του"_s,   u"της"_s,   u"των"_s,   u"τις"_s,  u"τους"_s, u"που"_s,  u"πως"_s,
        u"οταν"_s, u"δεν"_s,   u"μην"_s,   u"ειναι"_s, u"εχει"_s, u"θελω"_s, u"κανω"_s, u"μπορω"_s,
        u"with"_s, u"the"_s,   u"and"_s,   u"for"_s,   u"your"_s, u"from"_s, u"how"_s,  u"what"_s,
        u"when"_s, u"does"_s,  u"can"_s,   u"into"_s};
    return words;
}

} // namespace

QString helpNorm(QStringView text)
{
    const QString lower = text.toString().toLower();
    QString out;
    out.reserve(lower.size());
    bool gap = false;
    for (const QChar c : lower) {
        const QChar f = fold(c);
        if (kept(f)) {
            if (gap && !out.isEmpty())
                out += u' ';
            gap = false;
            out += f;
        } else {
            gap = true;
        }
    }
    return out;
}

HelpEngine::HelpEngine(QList<HelpEntry> entries, QStringList starterIds)
    : m_entries(std::move(entries)), m_starterIds(std::move(starterIds))
{
    m_index.reserve(m_entries.size());
    for (const HelpEntry &entry : std::as_const(m_entries)) {
        Index index;
        for (const QString &keyword : entry.keywords)
            index.keywords << helpNorm(keyword);
        const QString titles = helpNorm(entry.el.title) + u' ' + helpNorm(entry.en.title);
        for (const QString &word : titles.split(u' ', Qt::SkipEmptyParts)) {
            if (word.size() >= 4 && !stopWords().contains(word))
                index.stems.insert(word.left(5));
        }
        m_index << index;
    }
}

HelpEngine::Question HelpEngine::prepare(QStringView question)
{
    const QString norm = helpNorm(question);
    return {QString(u' ' + norm + u' '), norm.split(u' ', Qt::SkipEmptyParts)};
}

int HelpEngine::score(qsizetype entry, const Question &question) const
{
    const Index &index = m_index[entry];
    int sum = 0;
    for (const QString &keyword : index.keywords) {
        if (keyword.isEmpty())
            continue;
        if (keyword.contains(u' ')) {
            if (question.padded.contains(QString(u' ' + keyword + u' ')))
                sum += 4;
            continue;
        }
        const bool longWord = keyword.size() >= 4;
        const bool hit = std::any_of(question.words.cbegin(), question.words.cend(), [&](const QString &word) {
            return longWord ? word.startsWith(keyword) : word == keyword;
        });
        if (hit)
            sum += 2;
    }
    for (const QString &stem : index.stems) {
        const bool hit = std::any_of(question.words.cbegin(), question.words.cend(), [&](const QString &word) {
            return word.size() >= 4 && (word.startsWith(stem) || stem.startsWith(word));
        });
        if (hit)
            sum += 1;
    }
    return sum * m_entries[entry].weight;
}

int HelpEngine::score(QStringView id, QStringView question) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return score(i, prepare(question));
    }
    return -1;
}

HelpResult HelpEngine::ask(QStringView question) const
{
    const Question prepared = prepare(question);
    QList<std::pair<int, qsizetype>> found; // score, entry
    if (!prepared.words.isEmpty()) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const int s = score(i, prepared);
            if (s >= 2)
                found.append({s, i});
        }
    }
    if (found.isEmpty())
        return {nullptr, starterEntries()};
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    HelpResult result{&m_entries[found.first().second], {}};
    const int best = found.first().first;
    for (qsizetype i = 1; i < std::min<qsizetype>(found.size(), 4); ++i) {
        if (found[i].first * 3 >= best)
            result.entries << &m_entries[found[i].second];
    }
    return result;
}

QList<const HelpEntry *> HelpEngine::starterEntries() const
{
    QList<const HelpEntry *> starters;
    for (const QString &id : m_starterIds) {
        const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                     [&](const HelpEntry &entry) { return entry.id == id; });
        if (it != m_entries.cend())
            starters << &*it;
    }
    return starters;
}

} // namespace order_intake
