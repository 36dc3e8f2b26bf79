#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace order_intake {

// A set of item ids that keeps the order in which they were added. Stored as
// the document {"ids": [...]}, newest first and cut to the most recent ones.
class RecentIds
{
public:
    static constexpr qsizetype storedLimit = 3000;

    // The ids of a stored document (newest first); a missing list gives none.
    static RecentIds fromDocument(const QJsonObject &document);

    bool contains(const QString &id) const { return m_known.contains(id); }
    // Adds the id as the newest; false when it was there already.
    bool add(const QString &id);
    // Oldest first.
    const QStringList &ids() const { return m_ids; }

    // {"ids": [...]}: the most recent ids, newest first, at most storedLimit.
    QJsonObject document() const;

private:
    QStringList m_ids;
    QSet<QString> m_known;
};

} // namespace order_intake
