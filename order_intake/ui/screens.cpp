#include "order_intake/ui/screens.h"

#include "order_intake/app/desktop_services.h"
#include "order_intake/app/i18n.h"
#include "platform/ui/overlay.h"

#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

ScreenRegistry &ScreenRegistry::instance()
{
    static ScreenRegistry registry;
    return registry;
}

void ScreenRegistry::add(Screen screen, ScreenOpener opener)
{
    m_openers.insert(screen, std::move(opener));
}

void ScreenRegistry::remove(Screen screen)
{
    m_openers.remove(screen);
}

bool ScreenRegistry::has(Screen screen) const
{
    return m_openers.contains(screen);
}

QCoro::Task<QVariant> ScreenRegistry::open(Screen screen, ScreenRequest request) const
{
    const ScreenOpener opener = m_openers.value(screen);
    if (!opener) {
        co_await platform::ui::showInfo(request.context, u"Tallibo"_s, order_intake::tr(notAvailable().message()),
                                        u"OK"_s);
        co_return QVariant();
    }
    QVariant result = co_await opener(std::move(request));
    co_return result;
}

QCoro::Task<QVariant> openFullPage(QWidget *context, platform::ui::Page *page)
{
    platform::ui::PageStack *stack = platform::ui::PageStack::of(context);
    if (!stack) {
        delete page;
        co_return QVariant();
    }
    QVariant result = co_await stack->open(page);
    co_return result;
}

} // namespace order_intake
