/*
 * Implements the openers behind the screen registry: coroutines that show a page, dialog or
 * overlay, wait until it closes and give back a QVariant, empty unless the page or import yields a
 * value. They take the ScreenRequest by value, so its fields stay readable after a suspension even
 * when the caller's copy is gone. Apart from openHelp they dereference request.state, so a request
 * must carry one. The help goes back through the registry to reach other screens, and
 * registerOrderScreens has to run before any of these can be opened.
 */
#include "order_intake/ui/order_screens.h"

#include "order_intake/app/state.h"
#include "order_intake/ui/assistant/ai_log_page.h"
#include "order_intake/ui/assistant/assistant_page.h"
#include "order_intake/ui/help/help_page.h"
#include "order_intake/ui/home/home_page.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/settings_page.h"
#include "order_intake/ui/stats/customer_page.h"
#include "order_intake/ui/stats/picking_page.h"
#include "order_intake/ui/stats/stats_page.h"
#include "order_intake/ui/settings/update_dialog.h"
#include "order_intake/ui/transfer_import.h"
#include "platform/ui/overlay.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The help's topic actions open their screens once the help closed:
// "settings:<section>", "stats", "picking".
void openHelpAction(QPointer<QWidget> context, AppState *state, const QString &action)
{
    // The QPointer turns null if the asking widget was destroyed while the help was open; there is
    // then no window to open over.
    if (!context)
        return;
    // For "settings:ai" the kind is "settings" and the argument "ai". Section 1 runs to the end of
    // the text, so further colons stay in the argument, and a plain "settings" leaves it empty.
    const QString kind = action.section(u':', 0, 0);
    ScreenRequest request{context, state, QString(), {}, std::nullopt};
    Screen screen = Screen::settings;
    if (kind == u"settings")
        request.argument = action.section(u':', 1);
    else if (kind == u"stats")
        screen = Screen::statistics;
    else if (kind == u"picking")
        screen = Screen::pickingList;
    else
        return;
    ScreenRegistry::instance().open(screen, std::move(request));
}

QCoro::Task<QVariant> openHelp(ScreenRequest request)
{
    // Tracked from before the wait, because the action callback can run after the context is gone.
    const QPointer<QWidget> context(request.context);
    AppState *state = request.state;
    co_await showOrderHelp(request.context, request.argument,
                           [context, state](const QString &action) { openHelpAction(context, state, action); });
    co_return QVariant();
}

// The assistant against the window's right edge, 520 wide; a click outside closes it.
QCoro::Task<QVariant> openAssistant(ScreenRequest request)
{
    const QPointer<platform::ui::Overlay> overlay =
        new platform::ui::Overlay(request.context, platform::ui::Overlay::Placement::end, true);
    overlay->setObjectName(u"assistantDialog"_s);
    overlay->setPreferredWidth(520);
    overlay->setContent(new AssistantPage(*request.state, request.openMail));
    co_await overlay->run();
    // If the overlay was already destroyed, for instance together with its parent, the QPointer is
    // null and the delete does nothing.
    delete overlay.data();
    co_return QVariant();
}

// A full page over the state.
template<typename StatePage>
QCoro::Task<QVariant> openStatePage(ScreenRequest request)
{
    QVariant result = co_await openFullPage(request.context, new StatePage(*request.state));
    co_return result;
}

// The settings dialog at the asked section on the desktop with a wide enough
// window; elsewhere, as in the touch layouts, the settings page.
QCoro::Task<QVariant> openSettings(ScreenRequest request)
{
    // The null test comes before window() is called, so a request without a context takes the page
    // route.
    if (!request.state->desktop || !request.context
        || request.context->window()->width() < HomePage::tabletWidth) {
        QVariant result = co_await openStatePage<SettingsPage>(std::move(request));
        co_return result;
    }
    // An empty argument becomes nullopt, which tells the dialog that no section was asked for.
    std::optional<QString> section;
    if (!request.argument.isEmpty())
        section = request.argument;
    co_await showDesktopSettings(request.context, *request.state, section);
    co_return QVariant();
}

// A request without a customer opens nothing and gives an empty result at once.
QCoro::Task<QVariant> openCustomerHistory(ScreenRequest request)
{
    if (!request.customer)
        co_return QVariant();
    QVariant result = co_await openFullPage(
        request.context, new CustomerPage(*request.state, request.customer->name, request.customer->code));
    co_return result;
}

// A pasted transfer code imported: the new item's id, or nothing.
QCoro::Task<QVariant> openTransferCode(ScreenRequest request)
{
    const std::optional<QString> id = co_await importProspira(request.context, *request.state);
    // An invalid QVariant means nothing was imported, so callers can tell that apart from an id.
    co_return id ? QVariant(*id) : QVariant();
}

// The release the last check found; nothing to show without one.
QCoro::Task<QVariant> openUpdate(ScreenRequest request)
{
    // Works on a copy kept in the coroutine, so a change of the state's update while the dialog is
    // open does not pull the release away from it.
    if (const std::optional<AppUpdate> update = request.state->update)
        co_await showUpdateDialog(request.context, *request.state, *update);
    co_return QVariant();
}

QCoro::Task<QVariant> openUpdateCheck(ScreenRequest request)
{
    co_await checkAndShowUpdate(request.context, *request.state);
    co_return QVariant();
}

} // namespace

// Pages that need only the state share openStatePage; the others have their own opener because
// they read more of the request or choose between layouts.
void registerOrderScreens(ScreenRegistry &registry)
{
    registry.add(Screen::settings, openSettings);
    registry.add(Screen::statistics, openStatePage<StatsPage>);
    registry.add(Screen::pickingList, openStatePage<PickingPage>);
    registry.add(Screen::customerHistory, openCustomerHistory);
    registry.add(Screen::transferCode, openTransferCode);
    registry.add(Screen::update, openUpdate);
    registry.add(Screen::updateCheck, openUpdateCheck);
    registry.add(Screen::help, openHelp);
    registry.add(Screen::assistant, openAssistant);
    registry.add(Screen::aiLog, openStatePage<AiLogPage>);
}

} // namespace order_intake
