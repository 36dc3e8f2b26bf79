#include "platform/backend/backend_client.h"

#include "platform/backend/backend_errors.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

QUrl socketUrl(const BackendTransport &transport)
{
    QUrl url = transport.url(u"/realtime/v1/websocket"_s, {{u"apikey"_s, transport.anonKey()}, {u"vsn"_s, u"1.0.0"_s}});
    url.setScheme(url.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    return url;
}

RestError refusal(const HttpAnswer &answer)
{
    const QJsonObject body = parseJsonValue(answer.body).value_or(QJsonValue()).toObject();
    const QJsonValue code = body.value("code"_L1);
    return RestError(answer.status, code.isString() ? code.toString() : QString::number(answer.status),
                     body.value("message"_L1).toString(), body.value("details"_L1).toString(),
                     body.value("hint"_L1).toString());
}

} // namespace

BackendClient::BackendClient(BackendConfig config, QObject *parent)
    : QObject(parent)
    , m_transport(config.url, config.anonKey, config.timeout)
    , m_auth(m_transport, std::move(config.sessions), std::move(config.pkce), config.refreshMargin)
    , m_realtime(socketUrl(m_transport), config.realtime, [this] {
        const auto &session = m_auth.session();
        return session ? session->accessToken : m_transport.anonKey();
    })
{
    connect(&m_auth, &BackendAuth::accessTokenChanged, &m_realtime, &RealtimeClient::refreshAccessToken);
}

BackendClient::~BackendClient() = default;

QCoro::Task<> BackendClient::start()
{
    co_await m_auth.start();
}

TableQuery BackendClient::from(const QString &table)
{
    return TableQuery(*this, table);
}

QCoro::Task<QJsonValue> BackendClient::rpc(QString function, OrderedMembers params, std::optional<RpcPage> page)
{
    RestRequest request;
    request.method = "POST";
    request.path = u"/rpc/"_s + QString::fromLatin1(QUrl::toPercentEncoding(function));
    request.body = orderedJson(params);
    if (page)
        request.query = {{u"offset"_s, QString::number(page->offset)}, {u"limit"_s, QString::number(page->limit)}};
    co_return co_await send(std::move(request));
}

QCoro::Task<QJsonValue> BackendClient::send(RestRequest request)
{
    const QString bearer = co_await m_auth.bearer();
    HttpHeaders headers;
    const bool single = request.answer == RestRequest::Answer::Single;
    headers.append({QByteArrayLiteral("Accept"),
                    single ? QByteArrayLiteral("application/vnd.pgrst.object+json") : QByteArrayLiteral("application/json")});
    if (!request.prefer.isEmpty())
        headers.append({QByteArrayLiteral("Prefer"), request.prefer.join(',')});
    const HttpAnswer answer = co_await m_transport.send(request.method, m_transport.url(u"/rest/v1"_s + request.path,
                                                                                       request.query),
                                                       bearer, headers, request.body);
    if (answer.status >= 400)
        throw refusal(answer);
    const std::optional<QJsonValue> json = answerJson(answer);
    if (!json)
        throw RestError(answer.status, QString::number(answer.status), u"Η απάντηση του διακομιστή δεν διαβάστηκε"_s);
    if (request.answer != RestRequest::Answer::MaybeOne)
        co_return *json;
    const QJsonArray rows = json->toArray();
    if (rows.size() > 1)
        throw RestError(answer.status, u"PGRST116"_s, u"Βρέθηκαν περισσότερες από μία γραμμές"_s);
    co_return rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first();
}

} // namespace platform
