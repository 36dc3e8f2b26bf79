#pragma once

#include "order_intake/engine/customer.h"
#include "order_intake/mail/model.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

namespace order_intake {

class AppState;

// The screens the home screens open, each known by what it shows.
enum class Screen {
    settings,     // the settings; argument: the section to show, "" for the top
    statistics,   // the statistics page
    pickingList,  // the picking list
    customerHistory, // what a customer ordered; customer: whose
    help,         // the application's help; argument: a note shown first, "" for none
    assistant,    // the AI assistant; openMail: a mail it opens
    aiLog,        // what was sent to AI services
    transferCode, // an order transferred by code; gives the new item's id (QString)
    update,       // the offered update (AppState::update)
    updateCheck,  // checks for an update and offers it
};

// What a screen is opened with.
struct ScreenRequest
{
    QWidget *context = nullptr; // the screen that asks; the new one opens over its window
    AppState *state = nullptr;
    QString argument;
    std::function<void(const MailHeader &)> openMail;
    std::optional<Customer> customer;
};

// Opens the screen and completes when it closed, with what it gives back
// (nothing unless the screen says otherwise). Openers keep nothing of their
// own: everything they need comes with the request.
using ScreenOpener = std::function<QCoro::Task<QVariant>(ScreenRequest request)>;

// The one place screens are opened through: each screen registers its opener
// once (registerOrderScreens), and whoever navigates asks for the screen by
// its name, without knowing its type.
class ScreenRegistry
{
public:
    static ScreenRegistry &instance();

    // Replaces an opener registered before.
    void add(Screen screen, ScreenOpener opener);
    void remove(Screen screen);
    bool has(Screen screen) const;

    // Opens the screen. One that nobody registered shows that it is not
    // available on this system and gives nothing.
    QCoro::Task<QVariant> open(Screen screen, ScreenRequest request) const;

private:
    QHash<Screen, ScreenOpener> m_openers;
};

// Opens the page as a full page above the window of the context (on its page
// stack) and completes with its result once it closed; without a page stack
// the page is deleted and nothing is given.
QCoro::Task<QVariant> openFullPage(QWidget *context, platform::ui::Page *page);

} // namespace order_intake
