#include "order_intake/ui/home/home_controller.h"

#include "order_intake/app/state.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"

namespace order_intake {

HomeController::HomeController(AppState &state, HomeUi &ui, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_ui(ui)
    , m_mails(std::make_unique<MailListModel>(state))
    , m_filter(std::make_unique<MailFilterModel>(*m_mails))
    , m_figures(std::make_unique<DayFiguresLoader>(state))
{
    m_filter->setOnlyOrders(true);
    connect(m_figures.get(), &DayFiguresLoader::changed, this, &HomeController::changed);
    connect(&state, &AppState::mailsChanged, this, [this] {
        dropGoneSelection();
        Q_EMIT changed();
    });
}

HomeController::~HomeController()
{
    // The filter goes before the list it reads.
    m_filter.reset();
}

void HomeController::setChip(HomeChip chip)
{
    if (chip == m_chip)
        return;
    m_chip = chip;
    m_filter->setOnlyOrders(chip == HomeChip::orders);
    m_filter->setOnlySent(chip == HomeChip::sent);
    Q_EMIT changed();
}

QString HomeController::search() const
{
    return m_filter->search();
}

void HomeController::setSearch(const QString &text)
{
    if (text == m_filter->search())
        return;
    m_filter->setSearch(text);
    Q_EMIT changed();
}

void HomeController::select(std::optional<MailHeader> header)
{
    m_selected = std::move(header);
    Q_EMIT changed();
}

int HomeController::waiting() const
{
    return m_filter->waitingOrders(m_state.sent);
}

void HomeController::dropGoneSelection()
{
    if (!m_selected)
        return;
    for (const MailHeader &header : m_state.allMails()) {
        if (header.id == m_selected->id)
            return;
    }
    m_selected.reset();
}

} // namespace order_intake
