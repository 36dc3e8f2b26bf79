#include "order_intake/app/state.h"

#include "order_intake/app/desktop_services.h"

#include "platform/concurrency/lifetime_guard.h"

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<std::optional<AppUpdate>> AppState::checkForUpdate(UpdateChannel channel)
{
    // Inside the suite the suite updates the whole program.
    if (!storage.storageNamespace().isEmpty())
        co_return std::nullopt;
    const platform::LifetimeGuard alive(this);
    const std::optional<AppUpdate> found = co_await checkUpdate(std::move(channel));
    if (!alive)
        co_return found;
    update = found;
    touch(Area::update);
    co_return found;
}

QCoro::Task<> AppState::installUpdate(AppUpdate release, std::function<void(double)> progress)
{
    if (!storage.storageNamespace().isEmpty())
        throw UpdateError(u"Η Suite ενημερώνεται από τη δική της εγκατάσταση."_s);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    co_await desktopServices->installUpdate(std::move(release), std::move(progress));
}

} // namespace order_intake
