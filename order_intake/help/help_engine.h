#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace order_intake {

// A help topic's title and body in one language.
struct HelpText
{
    QString title;
    QString body;
};

struct HelpEntry
{
    QString id;
    HelpText el;
    HelpText en;
    QStringList keywords; // normalised by the engine, so accents and capitals may stay
    QString action;       // what the help page can open for the topic; "" for nothing
    int weight = 1;

    const HelpText &text(bool english) const { return english ? en : el; }
};

// The best topic and its related topics, or no best topic and the starter topics.
struct HelpResult
{
    const HelpEntry *best = nullptr;
    QList<const HelpEntry *> entries;
};

// Lower case, accents and final sigma folded, every run of characters other
// than 0-9, a-z and α-ω made one blank, trimmed.
QString helpNorm(QStringView text);

// Answers questions from a fixed list of bilingual topics by their keywords and
// the stems of their titles, without network or AI.
class HelpEngine
{
public:
    HelpEngine(QList<HelpEntry> entries, QStringList starterIds);

    HelpResult ask(QStringView question) const;
    QList<const HelpEntry *> starterEntries() const;
    const QList<HelpEntry> &entries() const { return m_entries; }
    // The score of the topic for the question; -1 for an unknown id.
    int score(QStringView id, QStringView question) const;

private:
    struct Question
    {
        QString padded;
        QStringList words;
    };
    struct Index
    {
        QStringList keywords;
        QSet<QString> stems;
    };

    static Question prepare(QStringView question);
    int score(qsizetype entry, const Question &question) const;

    QList<HelpEntry> m_entries;
    QStringList m_starterIds;
    QList<Index> m_index;
};

} // namespace order_intake
