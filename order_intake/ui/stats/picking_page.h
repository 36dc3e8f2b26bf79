#pragma once

#include "order_intake/app/picking.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>
#include <utility>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace order_intake {

class AppState;
enum class PickListExport;

// The quantity of a picking row: "{0} κιβ." when the box size is known
// (empty otherwise) and "{0} τεμ.".
struct PickQuantity
{
    QString boxes;
    QString pieces;
};
PickQuantity pickQuantity(double pieces, std::optional<double> perBox);

// The picking list's screen state: the records, the day and how it is read
// (by sending or delivery day), the grouping and the ticked rows, with what
// is derived from them.
class PickingController : public QObject
{
    Q_OBJECT

public:
    // The customer's items in the by-customer grouping: pick line and pieces.
    struct CustomerItems
    {
        QString name;
        QList<std::pair<PickLine, double>> items;
    };

    explicit PickingController(QDate today, QObject *parent = nullptr);

    void setRecords(QList<OrderStat> records);
    const std::optional<QList<OrderStat>> &records() const { return m_records; }

    QDate today() const { return m_today; }
    QDate day() const { return m_day; }
    bool byDelivery() const { return m_byDelivery; }
    bool byCustomer() const { return m_byCustomer; }
    // Sets the mode and shows tomorrow for delivery, today for sending.
    void setByDelivery(bool byDelivery);
    void setDay(QDate day);
    void setByCustomer(bool byCustomer);

    // The second chip's day: tomorrow by delivery, yesterday by sending.
    QDate secondDay() const;
    // The third chip: the day when it is neither chip's, else "Άλλη ημέρα…".
    QString otherDayLabel() const;
    // The last day the date picker offers.
    QDate lastDay() const;

    QList<OrderStat> orders() const;
    QList<PickLine> lines() const;
    // Customers by name, each with its items in item-code order.
    QList<CustomerItems> customers() const;
    QString summary() const;

    // The tick key of a row: code, "|", the customer's name ("" by item).
    static QString key(const QString &code, const QString &customer);
    bool ticked(const QString &key) const { return m_ticks.contains(key); }
    void toggle(const QString &key);

Q_SIGNALS:
    // The day, mode, grouping or records changed (not a tick).
    void changed();

private:
    QDate m_today;
    std::optional<QList<OrderStat>> m_records;
    QDate m_day;
    bool m_byDelivery = false;
    bool m_byCustomer = false;
    QSet<QString> m_ticks;
};

// One day's picking list, by item or by customer, with rows ticked off on
// screen, exported as a workbook, a printable page or a shared workbook.
class PickingPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit PickingPage(AppState &state, QWidget *parent = nullptr);

    PickingController &controller() { return m_controller; }
    // Exports the shown list in the form; what a finished excel export shows.
    void exportAs(PickListExport how);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> chooseDay();
    void sync();
    void showRows();
    QWidget *row(const PickLine &line, const QString &customer, double pieces);
    bool narrow() const;

    AppState &m_state;
    PickingController m_controller;
    QWidget *m_loading;
    QScrollArea *m_body;
    QWidget *m_dayRow;
    QLabel *m_summary;
    QVBoxLayout *m_list;
    QWidget *m_actions;
    std::optional<bool> m_shownNarrow;
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
