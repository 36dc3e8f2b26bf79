#pragma once

#include "platform/backend/backend_client.h"
#include "prospecting/data/lead_repository.h"
#include "tests/support/backend_stand_in.h"
#include "tests/support/coro_wait.h"
#include "tests/support/memory_session_store.h"
#include "tests/support/network.h"

#include <QJsonDocument>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

// One use of the repository in a row of a data table.
using RepositoryCall = std::function<void(prospecting::LeadRepository &)>;
Q_DECLARE_METATYPE(RepositoryCall)

// The lead repository over a client of the stand-in backend, signed in as
// Ana, a member of team "t1".
struct RepositoryStand
{
    using Request = test_support::HttpStandIn::Request;

    std::unique_ptr<test_support::BackendStandIn> backend = std::make_unique<test_support::BackendStandIn>();
    std::unique_ptr<platform::BackendClient> client;
    std::unique_ptr<prospecting::LeadRepository> repository;

    RepositoryStand()
    {
        using namespace std::chrono_literals;
        backend->addUser(QStringLiteral("ana@example.com"), QStringLiteral("correct horse battery"),
                         {QStringLiteral("t1")});
        platform::BackendConfig config = test_support::backendConfig(
            backend->url(), backend->anonKey(), std::make_shared<test_support::MemorySessionStore>());
        config.realtime.heartbeat = 150ms;
        config.realtime.joinTimeout = 1s;
        config.realtime.backOff = {50ms, 100ms, 200ms};
        client = std::make_unique<platform::BackendClient>(config);
        test_support::syncAwait(client->start());
        test_support::syncAwait(
            client->auth().signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("correct horse battery")));
        repository = std::make_unique<prospecting::LeadRepository>(*client);
    }

    QString userId() const { return backend->user(QStringLiteral("ana@example.com"))->id; }

    // The requests to the REST interface below "/rest/v1", in order.
    QList<Request> restRequests() const
    {
        QList<Request> found;
        for (const Request &request : backend->http().requests()) {
            if (request.path.startsWith("/rest/v1/"))
                found.append(request);
        }
        return found;
    }

    // The REST requests since the given count of them.
    QList<Request> restRequestsSince(qsizetype count) const { return restRequests().mid(count); }

    // The current data row's call ("call") of a procedure ("procedure") that
    // answers "answer": one call, with the body "body".
    void checkProcedureRow()
    {
        QFETCH(QString, procedure);
        QFETCH(QJsonValue, answer);
        QFETCH(RepositoryCall, call);
        this->answer(procedure, answer);
        call(*repository);
        const auto calls = backend->rpcCalls(procedure);
        QCOMPARE(calls.size(), 1);
        QTEST(calls.first().body, "body");
    }

    // A procedure that answers with the same value each time.
    void answer(const QString &procedure, const QJsonValue &value)
    {
        backend->onRpc(procedure, [value](const test_support::BackendStandIn::RpcCall &) {
            return test_support::BackendStandIn::RpcReply{200, value, {}, {}};
        });
    }
};

// A table whose rows belong to the team they name.
inline test_support::StandInTableOptions teamTable(const QStringList &key = {QStringLiteral("id")})
{
    test_support::StandInTableOptions options;
    options.teamColumn = QStringLiteral("team_id");
    options.key = key;
    return options;
}

// A query parameter of a request as the server reads it.
inline QString param(const RepositoryStand::Request &request, const QString &name)
{
    return request.query.queryItemValue(name, QUrl::FullyDecoded);
}

inline QJsonValue jsonOf(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    return document.array().first();
}
