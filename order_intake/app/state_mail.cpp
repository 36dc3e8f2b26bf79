#include "order_intake/app/state.h"

#include <QPointer>

namespace order_intake {

// Until the mail sources of the settings are built, the state reads from the
// empty source: the first refresh renews the account and lists nothing.
QCoro::Task<> AppState::connect()
{
    const QPointer<AppState> alive(this);
    const std::shared_ptr<MailSource> old = source;
    co_await old->close();
    if (!alive)
        co_return;
    mailCache.clear();
    source = std::make_shared<NoMailSource>();
    co_await refreshAccount();
    if (!alive)
        co_return;
    busy = false;
    Q_EMIT changed();
}

} // namespace order_intake
