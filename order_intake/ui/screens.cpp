/*
 * Creates the application's one screen registry and gives it the fallback that shows a translated
 * message for a screen without an opener.
 */
#include "order_intake/ui/screens.h"

#include "order_intake/app/desktop_services.h"
#include "order_intake/app/i18n.h"
#include "platform/ui/overlay.h"



using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

QCoro::Task<> showNotAvailable(ScreenRequest request)
{
    co_await platform::ui::showInfo(request.context, u"Tallibo"_s, order_intake::tr(notAvailable().message()), u"OK"_s);
}

} // namespace

ScreenRegistry::ScreenRegistry()
    : platform::ui::ScreenRegistry<Screen, ScreenRequest>(showNotAvailable)
{
}

ScreenRegistry &ScreenRegistry::instance()
{
    // Built on the first call, so registration does not depend on static initialisation order.
    static ScreenRegistry registry;
    return registry;
}

} // namespace order_intake
