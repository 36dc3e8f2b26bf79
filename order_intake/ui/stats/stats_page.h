#pragma once

#include "order_intake/app/order_stats.h"
#include "order_intake/ui/stats/stats_figures.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace order_intake {

class AppState;
class FigureTile;
class RankCard;
struct Card;

// What the application has sent: the figures and ranked lists of a chosen
// period, and the customers late with their usual order. Reads the records
// once when it opens; a period change recomputes from them. Exports the
// history and opens the picking list and a customer's history.
class StatsPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit StatsPage(AppState &state, QWidget *parent = nullptr);

    // Shows the records (as the load does).
    void showRecords(QList<OrderStat> records);
    // Chooses the period in days (0 for all) and recomputes.
    void setPeriod(int days);

    int period() const { return m_period; }
    const std::optional<QList<OrderStat>> &records() const { return m_records; }
    const QList<FigureTile *> &tiles() const { return m_tiles; }
    const QList<RankCard *> &lists() const { return m_lists; }

Q_SIGNALS:
    // A customer's history was asked for: the page pushes it.
    void customerOpened(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void exportHistory();
    void openPicking();
    void openCustomer(const QString &name);
    void showPeriod();
    void showLate();
    // Places tiles and lists for the width.
    void arrange();

    AppState &m_state;
    std::optional<QList<OrderStat>> m_records;
    QList<LateCustomer> m_late;
    int m_period = 30;
    QWidget *m_loading;
    QScrollArea *m_body;
    QWidget *m_chips;
    QLabel *m_nothing;
    QWidget *m_figures;
    QGridLayout *m_tileGrid;
    QGridLayout *m_listGrid;
    QList<FigureTile *> m_tiles;
    QList<RankCard *> m_lists;
    QVBoxLayout *m_lateRows;
    QWidget *m_lateBadge;
    std::optional<bool> m_wide;      // the tiles and lists are placed for a wide screen
    std::optional<bool> m_lateTable; // the late customers are shown as a table
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
