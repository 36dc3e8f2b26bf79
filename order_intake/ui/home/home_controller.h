#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/models/day_figures.h"
#include "order_intake/ui/screens.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace order_intake {

class AppState;
class MailFilterModel;
class MailListModel;

// The list filter of the touch home screens.
enum class HomeChip { orders, all, sent };

// What the home screens ask of the page that shows them.
class HomeUi
{
public:
    virtual ~HomeUi() = default;

    // Opens the item's order: beside the list from 900 wide, else as a full page.
    virtual void openMail(const MailHeader &header) = 0;
    // The new-order sheet and the action chosen in it.
    virtual QCoro::Task<> newOrder() = 0;
    // Asks, then deletes the scan.
    virtual QCoro::Task<> deleteScan(MailHeader header) = 0;
    // Opens the screen over the home (the assistant: the help with a note while it is off).
    virtual void open(Screen screen) = 0;
};

// The state the touch home screens share: the chip and the search that filter
// the listed items, the item open beside the list on a tablet, and the day's
// figures. The state outlives the controller.
class HomeController : public QObject
{
    Q_OBJECT

public:
    // The state and the UI outlive the controller.
    HomeController(AppState &state, HomeUi &ui, QObject *parent = nullptr);
    ~HomeController() override;

    AppState &state() const { return m_state; }
    HomeUi &ui() const { return m_ui; }
    MailFilterModel &filtered() const { return *m_filter; }
    MailListModel &mails() const { return *m_mails; }

    HomeChip chip() const { return m_chip; }
    void setChip(HomeChip chip);
    QString search() const;
    void setSearch(const QString &text);

    // The item open beside the list on a tablet; it goes when the item leaves the list.
    const std::optional<MailHeader> &selected() const { return m_selected; }
    void select(std::optional<MailHeader> header);

    // The listed items that count as orders and are not sent, whatever the filter.
    int waiting() const;
    const DayFigures &figures() const { return m_figures->figures(); }

Q_SIGNALS:
    // The filter, the selection, the list or the figures changed.
    void changed();

private:
    void dropGoneSelection();

    AppState &m_state;
    HomeUi &m_ui;
    std::unique_ptr<MailListModel> m_mails;
    std::unique_ptr<MailFilterModel> m_filter;
    std::unique_ptr<DayFiguresLoader> m_figures;
    HomeChip m_chip = HomeChip::orders;
    std::optional<MailHeader> m_selected;
};

} // namespace order_intake
