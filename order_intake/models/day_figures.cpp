#include "order_intake/models/day_figures.h"

#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/concurrency/off_thread.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace order_intake {

DayFigures dayFigures(const QList<OrderStat> &records, const QDateTime &now)
{
    constexpr qint64 day = 24 * 60 * 60;
    const QDate today = now.date();
    DayFigures figures;
    qint64 lines = 0;
    qint64 recognised = 0;
    for (const OrderStat &record : records) {
        if (record.time.date() == today)
            ++figures.sentToday;
        if (record.time.secsTo(now) / day < 30) {
            lines += record.lines;
            recognised += record.automatic;
        }
    }
    if (lines > 0)
        figures.recognition = int(std::lround(100.0 * double(recognised) / double(lines)));
    return figures;
}

QString recognitionText(std::optional<int> recognition)
{
    return recognition ? QString::number(*recognition) + u'%' : u"—"_s;
}

DayFiguresLoader::DayFiguresLoader(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    QObject::connect(&state, &AppState::statisticsChanged, this, &DayFiguresLoader::reload);
    reload();
}

QCoro::Task<> DayFiguresLoader::reload()
{
    const quint64 load = ++m_loads;
    const platform::LifetimeGuard alive(this);
    std::optional<QList<OrderStat>> records = co_await alive(m_state.loadStats());
    if (!records || load != m_loads)
        co_return;
    const QDateTime now = QDateTime::currentDateTime();
    // The worker holds the only copy, so the records are freed there too.
    auto summing = platform::offThread([records = std::move(*records), now] { return dayFigures(records, now); });
    records.reset();
    auto summed = co_await summing;
    if (!alive || load != m_loads)
        co_return;
    m_figures = summed.take();
    m_day = now.date();
    Q_EMIT changed();
}

} // namespace order_intake
