#include "order_intake/ui/order_screens.h"

#include "order_intake/ui/assistant/ai_log_page.h"
#include "order_intake/ui/assistant/assistant_page.h"
#include "order_intake/ui/help/help_page.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "platform/ui/overlay.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The help's topic actions open their screens once the help closed:
// "settings:<section>", "stats", "picking".
void openHelpAction(QPointer<QWidget> context, AppState *state, const QString &action)
{
    if (!context)
        return;
    const QString kind = action.section(u':', 0, 0);
    ScreenRequest request{context, state, QString(), {}};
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
    delete overlay.data();
    co_return QVariant();
}

QCoro::Task<QVariant> openAiLog(ScreenRequest request)
{
    QVariant result = co_await openFullPage(request.context, new AiLogPage(*request.state));
    co_return result;
}

// The settings dialog, at the asked section.
QCoro::Task<QVariant> openSettings(ScreenRequest request)
{
    std::optional<QString> section;
    if (!request.argument.isEmpty())
        section = request.argument;
    co_await showDesktopSettings(request.context, *request.state, section);
    co_return QVariant();
}

} // namespace

void registerOrderScreens(ScreenRegistry &registry)
{
    registry.add(Screen::settings, openSettings);
    registry.add(Screen::help, openHelp);
    registry.add(Screen::assistant, openAssistant);
    registry.add(Screen::aiLog, openAiLog);
}

} // namespace order_intake
