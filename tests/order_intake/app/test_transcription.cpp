#include "platform/ai/ai_errors.h"
#include "order_intake/ai/transcript.h"
#include "order_intake/app/local_server_starter.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/app/transcription.h"
#include "order_intake/mail/attachments.h"
#include "platform/ai/local_ai.h"
#include "platform/storage/io_files.h"
#include "tests/support/memory_secret_store.h"
#include "tests/support/coro_wait.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace order_intake;
using namespace test_support;
using namespace Qt::StringLiterals;
using Reply = HttpStandIn::Reply;

namespace {

const QString policyMessage = u"Η εταιρεία επιτρέπει μόνο τοπικό AI (χωρίς internet): Ρυθμίσεις → AI → Τοπικό AI."_s;
const QString photoText = u"Φωτογραφία (χωρίς στοιχεία τοποθεσίας/συσκευής)"_s;

// A photo with detail, so that its JPEG size changes when it is shrunk.
QByteArray photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int x = 0; x < width; x += 7)
        painter.fillRect(x, (x * 31) % height, 5, height / 3, QColor::fromHsv((x * 3) % 360, 200, 180));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

Reply claudeAnswer(const QString &text)
{
    return Reply::json(QJsonDocument(QJsonObject{
        {u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"text"_s}, {u"text"_s, text}}}},
        {u"stop_reason"_s, u"end_turn"_s}}));
}

Reply chatAnswer(const QString &content)
{
    return Reply::json(QJsonDocument(QJsonObject{
        {u"message"_s, QJsonObject{{u"role"_s, u"assistant"_s}, {u"content"_s, content}}}, {u"done"_s, true}}));
}

Reply tags(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{u"name"_s, name}});
    return Reply::json(QJsonDocument(QJsonObject{{u"models"_s, models}}));
}

QJsonObject bodyOf(const HttpStandIn::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The picture a Claude request carries.
QByteArray sentPicture(const HttpStandIn::Request &request)
{
    const QJsonObject block = bodyOf(request)[u"messages"_s][0][u"content"_s][0].toObject();
    return QByteArray::fromBase64(block[u"source"_s][u"data"_s].toString().toLatin1());
}

OrderStat statWith(const QString &id, const QList<StatItem> &items)
{
    OrderStat record;
    record.id = id;
    record.time = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    record.items = items;
    record.lines = int(items.size());
    return record;
}

} // namespace

class TranscriptionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<HttpStandIn> m_cloud;
    std::unique_ptr<HttpStandIn> m_local;

    std::unique_ptr<AppState> makeState(bool withFiles = true)
    {
        AppState::Services services;
        services.secrets = m_secrets;
        services.folders = StorageFolders{m_root->filePath(u"prefs"_s),
                                          withFiles ? std::optional(m_root->filePath(u"support"_s)) : std::nullopt};
        auto state = std::make_unique<AppState>(AccountProvider(), QString(), std::move(services));
        syncAwait(state->storage.init());
        state->aiAddresses.cloud = platform::ai::CloudEndpoints{m_cloud->url(), m_cloud->url(), m_cloud->url()};
        state->aiAddresses.local = m_local->url();
        return state;
    }

    // Saves the AI settings, which installs or removes the hook.
    static void apply(AppState &state, const QString &provider, bool localOnly = false, bool localFirst = false)
    {
        state.settings.aiOcr = true;
        state.settings.aiProvider = provider;
        state.settings.aiLocalOnly = localOnly;
        state.settings.aiLocalFirst = localFirst;
        syncAwait(state.saveSettings());
    }

    static Transcription read(const QByteArray &bytes, const QString &fileName)
    {
        const OcrHook hook = ocrHook();
        return syncAwait(hook(bytes, fileName));
    }

    static QString failureReading(const QByteArray &bytes, const QString &fileName)
    {
        const OcrHook hook = ocrHook();
        return failureOf(hook(bytes, fileName));
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_secrets = std::make_shared<MemorySecretStore>();
        m_cloud = std::make_unique<HttpStandIn>();
        m_local = std::make_unique<HttpStandIn>();
        setLocalServerStarter({});
    }

    void cleanup()
    {
        ocrHook() = nullptr;
        m_cloud.reset();
        m_local.reset();
        m_root.reset();
    }

    void route_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<bool>("localFirst");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<TranscriptionRoute>("route");
        QTest::newRow("local") << u"local"_s << true << true << true << TranscriptionRoute::Local;
        QTest::newRow("cloud") << u"gemini"_s << false << false << true << TranscriptionRoute::Cloud;
        QTest::newRow("policy") << u"claude"_s << true << true << true << TranscriptionRoute::Blocked;
        QTest::newRow("local first on the desktop")
            << u"openai"_s << false << true << true << TranscriptionRoute::LocalThenCloud;
        QTest::newRow("local first elsewhere") << u"openai"_s << false << true << false << TranscriptionRoute::Cloud;
    }

    void route()
    {
        QFETCH(QString, provider);
        QFETCH(bool, localOnly);
        QFETCH(bool, localFirst);
        QFETCH(bool, desktop);
        QFETCH(TranscriptionRoute, route);
        Settings settings;
        settings.aiProvider = provider;
        settings.aiLocalOnly = localOnly;
        settings.aiLocalFirst = localFirst;
        QCOMPARE(transcriptionRoute(settings, desktop), route);
    }

    void hookFollowsTheSetting()
    {
        const auto state = makeState();
        apply(*state, u"claude"_s);
        QVERIFY(ocrHook());
        state->settings.aiOcr = false;
        syncAwait(state->saveSettings());
        QVERIFY(!ocrHook());

        // Without the hook a photo attachment is noted as not read.
        Attachments attachments;
        syncAwait(attachments.add(u"order.jpg"_s, photo(900, 700)));
        QVERIFY(attachments.lines().isEmpty());
        QCOMPARE(attachments.notes().size(), 1);
        QVERIFY(attachments.notes().first().contains(u"δεν διαβάστηκε"_s));
    }

    void hookOfAClosedStateFails()
    {
        auto state = makeState();
        apply(*state, u"claude"_s);
        state.reset();
        QCOMPARE(failureReading(photo(100, 100), u"a.jpg"_s), u"Η ανάγνωση διακόπηκε: ο λογαριασμός έκλεισε."_s);
    }

    void cloudReadsAShrunkPhotoAndLogsIt()
    {
        const auto state = makeState();
        syncAwait(state->setAiKey(u"claude"_s, u"sk-ant-1"_s));
        apply(*state, u"claude"_s);
        m_cloud->on("POST", "/v1/messages", claudeAnswer(u"ΠΕΛΑΤΗΣ: Καφέ Λιμάνι\n- 2 κιβ MIXER"_s));

        const QByteArray original = photo(3000, 1500);
        const Transcription transcription = read(original, u"IMG_1.JPG"_s);
        QCOMPARE(transcription.customer, u"Καφέ Λιμάνι"_s);
        QCOMPARE(transcription.lines, QStringList{u"2 κιβ MIXER"_s});

        QCOMPARE(m_cloud->requests().size(), 1);
        const HttpStandIn::Request &request = m_cloud->requests().first();
        QCOMPARE(request.header("x-api-key"), QByteArray("sk-ant-1"));
        const QByteArray sent = sentPicture(request);
        const QImage sentImage = QImage::fromData(sent, "JPEG");
        QCOMPARE(sentImage.size(), QSize(2000, 1000));

        const QList<QJsonObject> log = syncAwait(state->aiLog());
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0][u"p"_s].toString(), u"claude"_s);
        QCOMPARE(log[0][u"k"_s].toString(), u"ανάγνωση φωτογραφίας"_s);
        const qint64 sentKb = std::lround(sent.size() / 1024.0);
        QVERIFY(sentKb != std::lround(original.size() / 1024.0));
        QCOMPARE(log[0][u"x"_s].toString(), QString(photoText + u", "_s + QString::number(sentKb) + u" KB"_s));
        QVERIFY(!log[0][u"x"_s].toString().contains(u"sk-ant"_s));
    }

    void cloudSendsAPdfUnchangedWithTheSettingsModel()
    {
        const auto state = makeState();
        syncAwait(state->setAiKey(u"openai"_s, u"sk-1"_s));
        state->settings.aiModels.insert(u"openai"_s, u"gpt-5"_s);
        apply(*state, u"openai"_s);
        m_cloud->on("POST", "/v1/chat/completions",
                    Reply::json(QJsonDocument(QJsonObject{
                        {u"choices"_s, QJsonArray{QJsonObject{
                                           {u"message"_s, QJsonObject{{u"content"_s, u"3 τεμ ΟΥΖΟ"_s}}}}}}})));
        const QByteArray pdf = handMadePdf({{"0 0 m 200 200 l S"}});
        QCOMPARE(read(pdf, u"Scan.PDF"_s).lines, QStringList{u"3 τεμ ΟΥΖΟ"_s});

        QCOMPARE(m_cloud->requests().size(), 1);
        const QJsonObject body = bodyOf(m_cloud->requests().first());
        QCOMPARE(body[u"model"_s].toString(), u"gpt-5"_s);
        QCOMPARE(body[u"messages"_s][1][u"content"_s][1][u"file"_s][u"file_data"_s].toString(),
                 QString(u"data:application/pdf;base64,"_s + QString::fromLatin1(pdf.toBase64())));
        const QList<QJsonObject> log = syncAwait(state->aiLog());
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0][u"k"_s].toString(), u"ανάγνωση PDF"_s);
        QCOMPARE(log[0][u"x"_s].toString(),
                 QString(u"Αρχείο PDF, "_s + QString::number(std::lround(pdf.size() / 1024.0)) + u" KB"_s));
    }

    void missingKeyIsLoggedAndSendsNothing()
    {
        const auto state = makeState();
        apply(*state, u"claude"_s);
        QCOMPARE(failureReading(photo(200, 200), u"a.jpg"_s), u"Λείπει το κλειδί API (Ρυθμίσεις → AI)."_s);
        QVERIFY(m_cloud->requests().isEmpty());
        QCOMPARE(syncAwait(state->aiLog()).size(), 1); // the attempt stays logged
    }

    void policyBlocksTheCloud()
    {
        const auto state = makeState();
        syncAwait(state->setAiKey(u"claude"_s, u"sk-ant-1"_s));
        state->desktop = true;
        apply(*state, u"claude"_s, true, true);
        QCOMPARE(failureReading(photo(200, 200), u"a.jpg"_s), policyMessage);
        QVERIFY(m_cloud->requests().isEmpty());
        QVERIFY(m_local->requests().isEmpty());
        QVERIFY(syncAwait(state->aiLog()).isEmpty());
    }

    void localServerDownNeverFallsBackToTheCloud()
    {
        const auto state = makeState();
        syncAwait(state->setAiKey(u"claude"_s, u"sk-ant-1"_s));
        m_local->close();
        apply(*state, u"local"_s);
        QCOMPARE(failureReading(photo(200, 200), u"a.jpg"_s),
                 u"Το τοπικό AI (Ollama) δεν τρέχει. Ανοίξτε το Ollama ή εγκαταστήστε το από https://ollama.com."_s);
        QVERIFY(m_cloud->requests().isEmpty());
        QVERIFY(syncAwait(state->aiLog()).isEmpty());
    }

    void localFirst_data()
    {
        QTest::addColumn<Reply>("localReply");
        QTest::addColumn<bool>("cloudAsked");
        QTest::newRow("local reads lines") << chatAnswer(u"ΠΕΛΑΤΗΣ: Α\n2 κιβ ΝΕΡΟ"_s) << false;
        QTest::newRow("local reads nothing") << chatAnswer(u"ΠΕΛΑΤΗΣ: Α"_s) << true;
        QTest::newRow("local fails") << Reply::text(500, "busy") << true;
    }

    void localFirst()
    {
        QFETCH(Reply, localReply);
        QFETCH(bool, cloudAsked);
        const auto state = makeState();
        syncAwait(state->setAiKey(u"claude"_s, u"sk-ant-1"_s));
        state->desktop = true;
        m_local->on("GET", "/api/tags", tags({u"qwen2.5vl:7b"_s}));
        m_local->on("POST", "/api/chat", localReply);
        m_local->on("POST", "/api/generate", Reply::json(QJsonDocument(QJsonObject{{u"done"_s, true}})));
        m_cloud->on("POST", "/v1/messages", claudeAnswer(u"5 τεμ ΟΥΖΟ"_s));
        apply(*state, u"claude"_s, false, true);

        const Transcription transcription = read(photo(400, 300), u"a.jpg"_s);
        QCOMPARE(transcription.lines,
                 cloudAsked ? QStringList{u"5 τεμ ΟΥΖΟ"_s} : QStringList{u"2 κιβ ΝΕΡΟ"_s});
        QCOMPARE(m_local->requestsTo("POST", "/api/chat").size(), 1);
        QCOMPARE(m_cloud->requests().size(), cloudAsked ? 1 : 0);
        QCOMPARE(syncAwait(state->aiLog()).size(), cloudAsked ? 1 : 0);
    }

    void localReadsPdfPagesWithHints()
    {
        const auto state = makeState();
        // Statistics: ΟΥΖΟ on three lines, ΝΕΡΟ on one.
        const StatItem ouzo{u"O1"_s, u"ΟΥΖΟ 700ML"_s, u"1"_s, u"ΚΙΒ"_s, 12};
        const StatItem water{u"W1"_s, u"ΝΕΡΟ 500ML"_s, u"2"_s, u"ΤΕΜ"_s, 2};
        const QList<OrderStat> records{statWith(u"a"_s, {water, ouzo}), statWith(u"b"_s, {ouzo}),
                                       statWith(u"c"_s, {ouzo})};
        platform::io_files::write(*state->storage.dataDir() + u'/' + statsFileName(), writeStats(records));
        QJsonObject fixes;
        fixes.insert(u"f"_s, QJsonArray{QJsonArray{u"0YZO"_s, u"ΟΥΖΟ 700ML"_s}});
        syncAwait(state->storage.writeJson(u"ocr_fixes"_s, fixes));

        m_local->on("GET", "/api/tags", tags({u"qwen3-vl:8b-instruct"_s}));
        int page = 0;
        m_local->on("POST", "/api/chat", [&page](const HttpStandIn::Request &) {
            return ++page == 1 ? chatAnswer(u"2 κιβ ΟΥΖΟ"_s) : chatAnswer(u"ΠΕΛΑΤΗΣ: Καφέ\n1 τεμ ΝΕΡΟ"_s);
        });
        apply(*state, u"local"_s);

        const QByteArray pdf = handMadePdf({{"0 0 m 200 200 l S"}, {"0 0 m 100 300 l S"}});
        const Transcription transcription = read(pdf, u"scan.pdf"_s);
        QCOMPARE(transcription.customer, u"Καφέ"_s);
        QCOMPARE(transcription.lines, (QStringList{u"2 κιβ ΟΥΖΟ"_s, u"1 τεμ ΝΕΡΟ"_s}));

        const QList<HttpStandIn::Request> chats = m_local->requestsTo("POST", "/api/chat");
        QCOMPARE(chats.size(), 2);
        const QString hints = ocrHints({u"ΟΥΖΟ 700ML"_s, u"ΝΕΡΟ 500ML"_s}, {{u"0YZO"_s, u"ΟΥΖΟ 700ML"_s}});
        for (const HttpStandIn::Request &chat : chats) {
            const QJsonObject body = bodyOf(chat);
            QCOMPARE(body[u"model"_s].toString(), u"qwen3-vl:8b-instruct"_s);
            QCOMPARE(body[u"messages"_s][0][u"content"_s].toString(), QString(transcriptionPrompt() + hints));
            // Each page goes as a grey picture of at most 1600 pixels.
            const QImage picture = QImage::fromData(
                QByteArray::fromBase64(body[u"messages"_s][1][u"images"_s][0].toString().toLatin1()));
            QVERIFY(!picture.isNull());
            QVERIFY(picture.isGrayscale());
            QVERIFY(std::max(picture.width(), picture.height()) <= 1600);
        }
        QVERIFY(m_cloud->requests().isEmpty());
        QVERIFY(syncAwait(state->aiLog()).isEmpty());
    }

    void localVisionModel()
    {
        const auto state = makeState();
        m_local->on("GET", "/api/tags", tags({u"llava:7b"_s, u"qwen3-vl:8b-instruct:latest"_s}));
        QCOMPARE(syncAwait(state->localVisionModel()), u"qwen3-vl:8b-instruct"_s);
        QCOMPARE(syncAwait(state->localVisionModel()), u"qwen3-vl:8b-instruct"_s);
        QCOMPARE(m_local->requests().size(), 1); // asked once per state

        state->settings.aiModels.insert(u"local_vision"_s, u"minicpm-v:8b"_s);
        QCOMPARE(syncAwait(state->localVisionModel()), u"minicpm-v:8b"_s);
        QCOMPARE(m_local->requests().size(), 1);
    }

    void warmUp_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("aiOcr");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("localFirst");
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<bool>("warmed");
        QTest::newRow("local provider") << true << true << u"local"_s << false << false << true;
        QTest::newRow("local first") << true << true << u"claude"_s << true << false << true;
        QTest::newRow("local only") << true << true << u"claude"_s << false << true << true;
        QTest::newRow("cloud only") << true << true << u"claude"_s << false << false << false;
        QTest::newRow("not the desktop") << false << true << u"local"_s << false << false << false;
        QTest::newRow("reading off") << true << false << u"local"_s << false << false << false;
    }

    void warmUp()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, aiOcr);
        QFETCH(QString, provider);
        QFETCH(bool, localFirst);
        QFETCH(bool, localOnly);
        QFETCH(bool, warmed);
        m_local->on("GET", "/api/tags", tags({u"qwen2.5vl:7b"_s}));
        m_local->on("POST", "/api/generate", Reply::json(QJsonDocument(QJsonObject{{u"done"_s, true}})));
        const auto state = makeState();
        state->desktop = desktop;
        state->settings.aiOcr = aiOcr;
        state->settings.aiProvider = provider;
        state->settings.aiLocalFirst = localFirst;
        state->settings.aiLocalOnly = localOnly;
        syncAwait(state->saveSettings());
        syncAwait(state->saveSettings());
        QCOMPARE(state->localWarmedUp, warmed);
        if (!warmed) {
            QVERIFY(m_local->requests().isEmpty());
            return;
        }
        QTRY_COMPARE(m_local->requestsTo("POST", "/api/generate").size(), 1);
        QCOMPARE(bodyOf(m_local->requestsTo("POST", "/api/generate").first()),
                 (QJsonObject{{u"model"_s, u"qwen2.5vl:7b"_s}, {u"keep_alive"_s, u"30m"_s}}));
    }

    void keys()
    {
        const auto state = makeState();
        syncAwait(state->setAiKey(u"openai"_s, u"sk-1"_s));
        QCOMPARE(m_secrets->secrets.value(u"ai_key_openai"_s), u"sk-1"_s);
        QCOMPARE(syncAwait(state->aiKey(u"openai"_s)), u"sk-1"_s);
        QCOMPARE(syncAwait(state->aiKey()), QString()); // the settings' provider is "claude"
        state->settings.aiProvider = u"openai"_s;
        QCOMPARE(syncAwait(state->aiKey()), u"sk-1"_s);

        syncAwait(state->setAiKey(u"openai"_s, QString()));
        QVERIFY(!m_secrets->secrets.contains(u"ai_key_openai"_s));
        QCOMPARE(syncAwait(state->aiKey(u"openai"_s)), QString());
        // Keys never reach the settings document.
        syncAwait(state->setAiKey(u"gemini"_s, u"g-key"_s));
        syncAwait(state->saveSettings());
        QVERIFY(!QJsonDocument(syncAwait(state->storage.readJson(u"settings"_s))).toJson().contains("g-key"));
    }

    void logEntries()
    {
        const auto state = makeState();
        const QString question(5000, u'λ');
        syncAwait(state->logAi(u"gemini"_s, u"βοηθός · ερώτηση"_s, question));
        const QList<QJsonObject> log = syncAwait(state->aiLog());
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0][u"p"_s].toString(), u"gemini"_s);
        QCOMPARE(log[0][u"k"_s].toString(), u"βοηθός · ερώτηση"_s);
        QCOMPARE(log[0][u"n"_s].toInt(), 5000);
        QCOMPARE(log[0][u"x"_s].toString(), QString(question.left(3000) + u'…'));
        const QString time = log[0][u"t"_s].toString();
        QVERIFY2(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?$"_s).match(time).hasMatch(),
                 qPrintable(time));
        QVERIFY(qAbs(QDateTime::fromString(time, Qt::ISODateWithMs).secsTo(QDateTime::currentDateTime())) < 600);

        syncAwait(state->logAi(u"gemini"_s, u"k"_s, QString(3000, u'x')));
        QCOMPARE(syncAwait(state->aiLog()).last()[u"x"_s].toString().size(), 3000);
    }

    void logKeepsTheNewest300()
    {
        const auto state = makeState();
        for (int i = 0; i < 301; ++i)
            syncAwait(state->logAi(u"claude"_s, u"k"_s, QString::number(i)));
        const QList<QJsonObject> log = syncAwait(state->aiLog());
        QCOMPARE(log.size(), 300);
        QCOMPARE(log.first()[u"x"_s].toString(), u"1"_s);
        QCOMPARE(log.last()[u"x"_s].toString(), u"300"_s);
    }

    void overlappingAppendsLoseNothing()
    {
        const auto state = makeState();
        std::vector<QCoro::Task<>> appends;
        for (int i = 0; i < 25; ++i)
            appends.push_back(state->logAi(u"claude"_s, u"k"_s, QString::number(i)));
        for (QCoro::Task<> &append : appends)
            syncAwait(std::move(append));
        const QList<QJsonObject> log = syncAwait(state->aiLog());
        QCOMPARE(log.size(), 25);
        for (int i = 0; i < 25; ++i)
            QCOMPARE(log[i][u"x"_s].toString(), QString::number(i));
    }

    void unreadableLog_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{{{");
        QTest::newRow("object") << QByteArray("{\"t\":1}");
        QTest::newRow("array with a number") << QByteArray("[{\"x\":\"a\"},3]");
    }

    void unreadableLog()
    {
        QFETCH(QByteArray, content);
        const auto state = makeState();
        platform::io_files::write(*state->storage.dataDir() + u"/ai_log.json"_s, content);
        QVERIFY(syncAwait(state->aiLog()).isEmpty());
        syncAwait(state->logAi(u"claude"_s, u"k"_s, u"new"_s));
        QCOMPARE(syncAwait(state->aiLog()).size(), 1);
    }

    void noFilesFolderNoLog()
    {
        const auto state = makeState(false);
        syncAwait(state->logAi(u"claude"_s, u"k"_s, u"text"_s));
        QVERIFY(syncAwait(state->aiLog()).isEmpty());
    }
};

TESSARO_TEST_MAIN(TranscriptionTest)
#include "test_transcription.moc"
