#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace order_intake {

class AppState;
struct OrderStat;

// What the recorded orders say about the day.
struct DayFigures
{
    int sentToday = 0;              // records of today's calendar day (local time)
    std::optional<int> recognition; // percent of lines recognised without correction
                                    // in the last 30 days; none without lines

    bool operator==(const DayFigures &) const = default;
};

// Records count towards the recognition while their age in whole days is
// below 30; the percentage is rounded half away from zero.
DayFigures dayFigures(const QList<OrderStat> &records, const QDateTime &now);

// "98%", or "—" without lines.
QString recognitionText(std::optional<int> recognition);

// The day's figures of the state's statistics file, read and summed on a
// worker whenever the statistics change. The state outlives the loader.
class DayFiguresLoader : public QObject
{
    Q_OBJECT

public:
    // Starts the first load; the figures are zero until it ends.
    explicit DayFiguresLoader(AppState &state, QObject *parent = nullptr);

    const DayFigures &figures() const { return m_figures; }
    // The figures were summed on another day than today.
    bool stale() const { return m_day != QDate::currentDate(); }
    // Of overlapping loads the last one started wins.
    QCoro::Task<> reload();

Q_SIGNALS:
    void changed();

private:
    AppState &m_state;
    DayFigures m_figures;
    QDate m_day; // of the last sum
    quint64 m_loads = 0;
};

} // namespace order_intake
