#include "order_intake/app/recent_ids.h"

#include <QJsonArray>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

RecentIds RecentIds::fromDocument(const QJsonObject &document)
{
    const QJsonArray stored = document.value(u"ids"_s).toArray();
    RecentIds ids;
    for (qsizetype i = stored.size() - 1; i >= 0; --i)
        ids.add(stored.at(i).toVariant().toString());
    return ids;
}

bool RecentIds::add(const QString &id)
{
    if (m_known.contains(id))
        return false;
    m_known.insert(id);
    m_ids.append(id);
    return true;
}

QJsonObject RecentIds::document() const
{
    QJsonArray newestFirst;
    const qsizetype kept = std::min(m_ids.size(), storedLimit);
    for (qsizetype i = m_ids.size() - 1; i >= m_ids.size() - kept; --i)
        newestFirst.append(m_ids[i]);
    return {{u"ids"_s, newestFirst}};
}

} // namespace order_intake
