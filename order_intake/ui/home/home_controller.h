#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/models/day_figures.h"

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

// The state the touch home screens share: the chip and the search that filter
// the listed items, the item open beside the list on a tablet, and the day's
// figures. The state outlives the controller.
class HomeController : public QObject
{
    Q_OBJECT

public:
    explicit HomeController(AppState &state, QObject *parent = nullptr);
    ~HomeController() override;

    AppState &state() const { return m_state; }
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
    std::unique_ptr<MailListModel> m_mails;
    std::unique_ptr<MailFilterModel> m_filter;
    std::unique_ptr<DayFiguresLoader> m_figures;
    HomeChip m_chip = HomeChip::orders;
    std::optional<MailHeader> m_selected;
};

} // namespace order_intake
