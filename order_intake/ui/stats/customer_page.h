#pragma once

#include "order_intake/app/order_stats.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace order_intake {

class AppState;

// One customer's ordering history as recorded here: figures of the last six
// months, the usual items (and those missing from the last order) and the
// past orders with their lines. Computed once when it opens.
class CustomerPage : public platform::ui::Page
{
    Q_OBJECT

public:
    // code: "" when the caller has none; then only names are compared.
    CustomerPage(AppState &state, QString name, QString code, QWidget *parent = nullptr);

    // Shows the history of the records (as the load does).
    void showRecords(const QList<OrderStat> &records);
    const std::optional<CustomerHistory> &history() const { return m_history; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void showHistory();
    QWidget *usualCard() const;
    QWidget *ordersCard() const;

    AppState &m_state;
    QString m_name;
    QString m_code;
    std::optional<CustomerHistory> m_history;
    QLabel *m_caption;
    QWidget *m_loading;
    QVBoxLayout *m_content;
    std::optional<bool> m_shownWide;
};

} // namespace order_intake
