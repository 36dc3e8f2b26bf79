#pragma once

// An application state over a temporary folder whose statistics file holds
// the records a test gives, for the statistics screens' tests.

#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "platform/storage/io_files.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_secret_store.h"

#include <QTemporaryDir>

#include <memory>

namespace stats_fixture {

using namespace Qt::StringLiterals;

struct State
{
    QTemporaryDir root;
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    std::unique_ptr<order_intake::AppState> state;

    explicit State(const QList<order_intake::OrderStat> &records)
    {
        order_intake::AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = order_intake::StorageFolders{root.filePath(u"prefs"_s), root.filePath(u"support"_s)};
        services.desktop = desktop;
        state = std::make_unique<order_intake::AppState>(order_intake::AccountProvider(), QString(),
                                                         std::move(services));
        test_support::syncAwait(state->storage.init());
        platform::io_files::write(*state->storage.dataDir() + u'/' + order_intake::statsFileName(),
                                  order_intake::writeStats(records));
    }
};

// A record of the customer at the time with items of the given pieces.
inline order_intake::OrderStat sent(const QString &customer, const QDateTime &time,
                                    const QList<order_intake::StatItem> &items = {}, const QString &code = {})
{
    order_intake::OrderStat stat;
    stat.id = u"id:"_s + customer + time.toString(Qt::ISODateWithMs);
    stat.time = time;
    stat.customer = customer;
    stat.customerCode = code;
    stat.source = u"Email"_s;
    stat.items = items;
    stat.lines = int(items.size());
    stat.automatic = stat.lines;
    return stat;
}

} // namespace stats_fixture
