#pragma once

// A state whose account provider hands out a fixed session (or none) and whose
// account client talks to a stand-in of the maker's server.

#include "order_intake/app/state.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"

#include <QDateTime>

#include <memory>
#include <optional>

inline order_intake::AccountSession testSession()
{
    using namespace Qt::StringLiterals;
    return {u"clerk@example.gr"_s, u"access-1"_s, u"refresh-1"_s, QDateTime(QDate(2030, 1, 1), QTime(12, 0))};
}

inline QCoro::Task<std::optional<order_intake::AccountSession>> answerSession(
    std::shared_ptr<std::optional<order_intake::AccountSession>> session)
{
    co_return *session;
}

// The account service of the stand-in with a fixed public key.
inline order_intake::AccountService standInService(const test_support::HttpStandIn &server)
{
    using namespace Qt::StringLiterals;
    order_intake::AccountService service;
    service.server = server.url();
    service.apiKey = "anon-key";
    service.supportEmail = u"help@corvana.example"_s;
    return service;
}

// A state on its own storage under the folder; the provider answers what
// `session` holds at the time of the call.
struct AccountFixture
{
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<std::optional<order_intake::AccountSession>> session =
        std::make_shared<std::optional<order_intake::AccountSession>>(testSession());
    std::unique_ptr<order_intake::AppState> state;

    AccountFixture(const QString &folder, const test_support::HttpStandIn &server,
                   order_intake::AppState::Hooks hooks = {})
    {
        using namespace order_intake;
        using namespace Qt::StringLiterals;
        AppState::Services services;
        services.secrets = secrets;
        services.folders = StorageFolders{folder + u"/prefs"_s, folder + u"/support"_s};
        services.hooks = std::move(hooks);
        const auto current = session;
        AccountProvider provider = [current] { return answerSession(current); };
        state = std::make_unique<AppState>(std::move(provider), QString(), std::move(services));
        test_support::syncAwait(state->storage.init());
        state->accountClient = CorvanaAccountClient(standInService(server));
        state->deviceId = u"device-7"_s;
    }
};
