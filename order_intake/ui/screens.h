#pragma once

#include "order_intake/engine/customer.h"
#include "order_intake/mail/model.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/screen_registry.h"

#include <QCoro/QCoroTask>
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

// The application's screens, each registered once (registerOrderScreens); a
// screen nobody registered shows that it is not available on this system.
// Openers keep nothing of their own: everything they need comes with the request.
class ScreenRegistry : public platform::ui::ScreenRegistry<Screen, ScreenRequest>
{
public:
    static ScreenRegistry &instance();

private:
    ScreenRegistry();
};

using ScreenOpener = ScreenRegistry::Opener;
using platform::ui::openFullPage;

} // namespace order_intake
