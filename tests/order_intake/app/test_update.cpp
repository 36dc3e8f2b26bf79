/*
 * Drives the update path from signed manifest to installed package: manifests are built as JSON,
 * signed with a throwaway key and passed to verifyUpdateManifest, checkUpdate, downloadPackage and
 * AppState. Servers on the loopback address stand in for the update host, so a test states both
 * what is served and what must come out. Failures are compared by their full Greek text, which
 * tells one rejection rule from another, so the interface language must be Greek whenever a
 * message is checked. Each test row gets a new temporary folder, while the two signing keys last
 * for the whole run.
 */
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/update.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/support/coro_wait.h"
#include "tests/support/ed25519_signer.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace order_intake;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test_support::failureOf;
using test_support::HttpStandIn;
using test_support::manifestOf;
using test_support::syncAwait;
using test_support::TestSigner;

namespace {

// The tests compare these texts literally. A wording change in the application has to be repeated
// here, and two rules that share a text can't be told apart by these tests.
const QString signatureMessage = u"Η ενημέρωση δεν έχει έγκυρη υπογραφή και αγνοήθηκε."_s;
const QString notForThisAppMessage = u"Η ενημέρωση αγνοήθηκε (δεν είναι για αυτή την εφαρμογή)."_s;
const QString invalidFileMessage = u"Η ενημέρωση αγνοήθηκε (μη έγκυρο αρχείο)."_s;
const QString invalidChannelMessage = u"Η ενημέρωση αγνοήθηκε (μη έγκυρο κανάλι)."_s;
const QString badDownloadMessage = u"Το αρχείο της ενημέρωσης δεν κατέβηκε σωστά. Δοκιμάστε ξανά."_s;
const QString packageUrl = u"https://updates.example.com/tallibo/updates/Tallibo-1.4.12.zip"_s;
// Has the form of a SHA-256 digest, 64 lower-case hex digits, but belongs to no real bytes. That
// suffices for the manifest tests, which never fetch the package.
const QString digest = QString(64, u'a');

QByteArray bytesOf(const QJsonObject &payload)
{
    // QJsonObject keeps its keys sorted, so equal objects give equal bytes. A signature made over
    // one call's result therefore also fits the result of a later call with the same content.
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

// A payload that passes every manifest rule under channel(). The rejection rows change one member
// of it, so the failure can be put down to that member. The version argument doesn't alter the
// address, which goes on naming 1.4.12 unless url is given too.
QJsonObject release(const QString &version = u"1.4.12"_s, const QString &url = packageUrl)
{
    return {
        {u"schema"_s, 1},
        {u"app"_s, u"tallibo"_s},
        {u"version"_s, version},
        {u"build"_s, 42},
        {u"platforms"_s,
         QJsonObject{{u"windows"_s, QJsonObject{{u"url"_s, url}, {u"size"_s, 1048576}, {u"sha256"_s, digest}}}}},
        {u"notes"_s, u"Διορθώσεις"_s},
        {u"notes_en"_s, u"Fixes"_s},
    };
}

// The object with the member at the path ("platforms/windows/url") set, or
// removed for an undefined value.
QJsonObject patched(QJsonObject object, QStringList path, const QJsonValue &value)
{
    // The path must hold at least one key. It is taken by value, so removing the first key here
    // shortens only this call's copy, and the rest is handed to the recursive call.
    const QString key = path.takeFirst();
    // value() returns a copy of the nested object, so the patched copy has to be inserted again at
    // each level. For "platforms/windows/url" the url is set in windows, windows is put back into
    // platforms, and platforms into the release.
    if (!path.isEmpty())
        object.insert(key, patched(object.value(key).toObject(), path, value));
    else if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// 1000 bytes of a release package.
QByteArray package()
{
    // The content is the same on every call, so served and expected bytes can come from separate
    // calls. Byte i is i * 7 modulo 256: byte 1 is 7, byte 37 is 259 - 256 = 3. Neighbouring bytes
    // differ, so shifted or swapped data changes the digest.
    QByteArray bytes(1000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

QString sha256Of(const QByteArray &bytes)
{
    // toHex() gives lower-case digits, the form the manifest rules ask for; a digest in capitals
    // is refused there.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The release of the package at the address.
AppUpdate releaseAt(const QUrl &address, const QByteArray &bytes)
{
    // Size and digest come from the bytes passed in, not from what a server sends. The download
    // tests rely on this: they describe package() here and serve something else.
    AppUpdate update;
    update.version = u"1.4.12"_s;
    update.url = address.toString();
    update.sha256 = sha256Of(bytes);
    update.size = bytes.size();
    return update;
}

// What a download leaves in the folder: its files with their bytes.
QHash<QString, QByteArray> filesIn(const QString &folder)
{
    QHash<QString, QByteArray> files;
    // Hidden entries and folders are listed too, so a leftover temporary file can't go unnoticed.
    // An entry that can't be opened still gets a place in the result, which makes a comparison
    // with an empty hash fail.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

QByteArray httpResponse(int status, const QByteArray &body)
{
    // The length is computed from the body, so the response is complete even when the body is
    // empty. A response that breaks off early has to be written by hand, as
    // downloadCutShortLeavesNothing does.
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
         + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// An HTTP server on 127.0.0.1 that answers every request with one canned
// response, or stays silent when it has none, and keeps the request heads.
class CannedHttpServer : public QTcpServer
{
public:
    explicit CannedHttpServer(QByteArray response)
        : m_response(std::move(response))
    {
        // No port is given, so the system picks a free one and parallel runs don't collide.
        // Listening starts in the constructor, which makes address() usable at once.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Each connection has its own buffer. The lambda below holds the shared pointer,
                // so the buffer lives as long as the socket's connection to it.
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    const qsizetype end = received->indexOf("\r\n\r\n");
                    // TCP may deliver the head in pieces. Until the blank line has arrived the
                    // bytes stay in the buffer and the next readyRead continues from there.
                    if (end < 0)
                        return;
                    // The stored head ends before the blank line, but the CRLF between its lines
                    // stays. A check on the request line can therefore include "\r\n" as long as a
                    // header follows.
                    requests.append(received->left(end));
                    received->clear();
                    // The request is already recorded, and the socket stays open without an
                    // answer. The client sees neither data nor a close, so only its own timeout
                    // can end the wait.
                    if (m_response.isEmpty())
                        return;
                    socket->write(m_response);
                    // Closes only after the pending bytes have been written, so a large response
                    // isn't cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl address() const { return QUrl(u"http://127.0.0.1:"_s + QString::number(serverPort())); }

    // The request heads in order of arrival, one for each request received. Its size shows whether
    // a client asked more than once.
    QList<QByteArray> requests;

private:
    // Empty means silence. A 200 answer with an empty body is a different case, since its status
    // line and headers make this array non-empty.
    QByteArray m_response;
};

} // namespace

// Qt Test runs the private slots on one object, with init() before and cleanup() after each data
// row. Members not renewed in init(), such as the signers, are shared by all tests.
class UpdateTest : public QObject
{
    Q_OBJECT

private:
    UpdateChannel channel(const QUrl &server = QUrl(u"https://updates.example.com"_s)) const
    {
        // The channel accepts signatures of m_signer only. The 15 seconds are ample for a loopback
        // server; the test of a silent server lowers the value on its own copy.
        return {server, m_signer.publicKey(), u"tallibo"_s, 15s};
    }

    QString signedManifest(const QJsonObject &payload, const TestSigner &signer) const
    {
        // The signature covers exactly these bytes, so the same array is both signed and wrapped.
        // Serialising the payload a second time for the envelope would tie the result to both
        // outputs being identical.
        const QByteArray bytes = bytesOf(payload);
        return manifestOf(bytes, signer.sign(bytes));
    }

    QString signedManifest(const QJsonObject &payload) const { return signedManifest(payload, m_signer); }

    // The message must match exactly; being refused for another reason counts as a failure.
    // Exceptions other than UpdateError aren't caught here. A failed check returns from this
    // helper only, so callers make it their last step.
    void expectRejected(const QString &manifest, const QString &message, const UpdateChannel &with)
    {
        try {
            verifyUpdateManifest(manifest, u"windows"_s, with);
            QFAIL("the manifest was accepted");
        } catch (const UpdateError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    // A state of the namespace (empty: stand-alone) on storage of its own.
    std::unique_ptr<AppState> stateOf(const QString &storageNamespace, std::shared_ptr<RecordingDesktop> desktop)
    {
        // Secrets stay in memory and both folders lie under m_root, so nothing reaches the user's
        // own storage. m_root must exist by now, which init() sees to.
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{m_root->filePath(u"prefs"_s), m_root->filePath(u"support"_s)};
        services.desktop = std::move(desktop);
        auto state = std::make_unique<AppState>(AccountProvider(), storageNamespace, std::move(services));
        // Initialising the storage is asynchronous. It is awaited here so that callers receive a
        // state that is ready for use.
        syncAwait(state->storage.init());
        return state;
    }

    // The channel of a stand-in server that serves the manifest answer.
    UpdateChannel servedChannel(HttpStandIn &server, const HttpStandIn::Reply &manifest) const
    {
        // Registers the path that checkUpdate is expected to ask for. The channel holds just the
        // address, so the server has to outlive every check made through it.
        server.on("GET", "/updates/tallibo/stable.json", manifest);
        return channel(server.url());
    }

    // The key whose public half channel() hands out. m_otherSigner produces well-formed signatures
    // that the channel must refuse.
    TestSigner m_signer;
    TestSigner m_otherSigner;
    std::unique_ptr<QTemporaryDir> m_root;

private Q_SLOTS:
    // Runs once before the first test and moves the standard locations to Qt's test folders, away
    // from the user's data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Replacing the pointer deletes the previous row's folder with its files, so no row sees
        // the storage of an earlier one.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }

    // The language is process-wide. Without this reset a row that switched to English would leave
    // the later message checks comparing English with Greek; cleanup() also runs after a failed
    // row.
    void cleanup() { OrderI18n::use(u"el"); }

    void acceptsASignedRelease_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<qint64>("size");
        // patched() removes the member for this value. In the rows with an empty path it is
        // ignored, because the release is used as it is.
        const QJsonValue unchanged(QJsonValue::Undefined);
        QTest::newRow("as published") << QString() << unchanged << u"el"_s << u"Διορθώσεις"_s << qint64(1048576);
        QTest::newRow("English notes") << QString() << unchanged << u"en"_s << u"Fixes"_s << qint64(1048576);
        // With notes_en removed, English readers get the Greek notes rather than none.
        QTest::newRow("English without English notes")
            << u"notes_en"_s << unchanged << u"en"_s << u"Διορθώσεις"_s << qint64(1048576);
        // The notes are optional: the release is still accepted. The English text remains in the
        // payload but isn't used as a substitute when the language is Greek.
        QTest::newRow("no notes") << u"notes"_s << unchanged << u"el"_s << QString() << qint64(1048576);
        // 443 is the default port of https, so this address has the same origin as the channel's
        // server although its text differs.
        QTest::newRow("explicit port 443")
            << u"platforms/windows/url"_s
            << QJsonValue(u"https://updates.example.com:443/tallibo/updates/Tallibo-1.4.12.zip"_s) << u"el"_s
            << u"Διορθώσεις"_s << qint64(1048576);
        // The upper limit is inclusive: 300 * 1024 * 1024 = 314572800 bytes pass, and one byte
        // more is refused in the rejection rows.
        QTest::newRow("largest package") << u"platforms/windows/size"_s << QJsonValue(314572800) << u"el"_s
                                         << u"Διορθώσεις"_s << qint64(314572800);
        QTest::newRow("one-byte package") << u"platforms/windows/size"_s << QJsonValue(1) << u"el"_s
                                          << u"Διορθώσεις"_s << qint64(1);
    }

    void acceptsASignedRelease()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, language);
        QFETCH(QString, notes);
        QFETCH(qint64, size);
        OrderI18n::use(language);
        const QJsonObject payload = path.isEmpty() ? release() : patched(release(), path.split(u'/'), value);

        const AppUpdate update = verifyUpdateManifest(signedManifest(payload), u"windows"_s, channel());
        QCOMPARE(update.version, u"1.4.12"_s);
        QCOMPARE(update.sha256, digest);
        // Compared with the text in the payload, so the address must come back as written,
        // including an explicit ":443".
        QCOMPARE(update.url, payload[u"platforms"_s][u"windows"_s][u"url"_s].toString());
        QCOMPARE(update.notes, notes);
        QCOMPARE(update.size, size);
    }

    void rejectsAReleaseNotForThisApplication_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        // The parameter type turns plain numbers and strings into QJsonValue. Streaming 2 or a
        // QString straight into the row would not match the declared column type.
        const auto row = [](const char *name, const QString &path, const QJsonValue &value, const QString &message) {
            QTest::newRow(name) << path << value << message;
        };
        const QJsonValue removed(QJsonValue::Undefined);
        row("schema 2", u"schema"_s, 2, notForThisAppMessage);
        // Types are checked as well as values: the text "1" doesn't stand in for the number 1. The
        // same holds below for build and size.
        row("schema as text", u"schema"_s, u"1"_s, notForThisAppMessage);
        row("another application", u"app"_s, u"prospira"_s, notForThisAppMessage);
        row("no application", u"app"_s, removed, notForThisAppMessage);
        // A manifest needs a three-part version, although isNewer() itself also copes with two or
        // four parts.
        row("two-part version", u"version"_s, u"1.5"_s, notForThisAppMessage);
        // In a regular expression "$" also matches before a final line feed, so a check written
        // that way would let this version through.
        row("version with a line feed", u"version"_s, u"1.4.12\n"_s, notForThisAppMessage);
        row("version as a number", u"version"_s, 1.5, notForThisAppMessage);
        row("build 0", u"build"_s, 0, notForThisAppMessage);
        row("fractional build", u"build"_s, 1.5, notForThisAppMessage);
        row("build as text", u"build"_s, u"42"_s, notForThisAppMessage);
        row("no platforms", u"platforms"_s, removed, notForThisAppMessage);
        row("no windows entry", u"platforms/windows"_s, removed, notForThisAppMessage);
        row("windows entry not an object", u"platforms/windows"_s, u"x"_s, notForThisAppMessage);

        // From here on the release itself is addressed correctly but its file entry is wrong,
        // which gives the other message. The address must be https on the channel's host and
        // default port, inside the update folder, and end in .zip.
        const QString url = u"platforms/windows/url"_s;
        row("plain http", url, u"http://updates.example.com/tallibo/updates/Tallibo-1.4.12.zip"_s, invalidFileMessage);
        row("another host", url, u"https://evil.example.com/tallibo/updates/Tallibo-1.4.12.zip"_s, invalidFileMessage);
        row("port 8443", url, u"https://updates.example.com:8443/tallibo/updates/Tallibo-1.4.12.zip"_s,
            invalidFileMessage);
        row("user information", url, u"https://me@updates.example.com/tallibo/updates/Tallibo-1.4.12.zip"_s,
            invalidFileMessage);
        row("query", url, packageUrl + u"?x=1"_s, invalidFileMessage);
        // A bare "?" adds no parameters, yet the address still has a query part and is refused
        // like one with content.
        row("empty query", url, packageUrl + u"?"_s, invalidFileMessage);
        row("fragment", url, packageUrl + u"#x"_s, invalidFileMessage);
        row("not a zip", url, u"https://updates.example.com/tallibo/updates/Tallibo-1.4.12.exe"_s, invalidFileMessage);
        row("outside the update folder", url, u"https://updates.example.com/other/Tallibo-1.4.12.zip"_s,
            invalidFileMessage);
        // %2F decodes to a slash, so the name would turn into "Tallibo-a/../x.zip" and climb out
        // of its place once decoded.
        row("encoded slash", url, u"https://updates.example.com/tallibo/updates/Tallibo-a%2F..%2Fx.zip"_s,
            invalidFileMessage);
        row("relative address", url, u"/tallibo/updates/Tallibo-1.4.12.zip"_s, invalidFileMessage);
        row("address not text", url, 5, invalidFileMessage);
        row("size 0", u"platforms/windows/size"_s, 0, invalidFileMessage);
        row("size one byte over", u"platforms/windows/size"_s, 314572801, invalidFileMessage);
        row("size as text", u"platforms/windows/size"_s, u"1048576"_s, invalidFileMessage);
        // Valid hexadecimal, but only lower case is accepted.
        row("digest in capitals", u"platforms/windows/sha256"_s, QString(64, u'A'), invalidFileMessage);
        row("digest too short", u"platforms/windows/sha256"_s, QString(63, u'a'), invalidFileMessage);
        row("no digest", u"platforms/windows/sha256"_s, removed, invalidFileMessage);
    }

    void rejectsAReleaseNotForThisApplication()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        // The payload is changed before signing, so the signature is valid and the rejection has
        // to come from the content rules.
        expectRejected(signedManifest(patched(release(), path.split(u'/'), value)), message, channel());
    }

    void rejectsAnUntrustedManifest_data()
    {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("message");
        const QByteArray payload = bytesOf(release());
        const QString payload64 = QString::fromLatin1(payload.toBase64());
        const QString signature64 = QString::fromLatin1(m_signer.sign(payload).toBase64());
        // The envelope isn't covered by the signature, so its indented layout is of no
        // consequence; only the decoded payload bytes count.
        const auto manifest = [](const QJsonObject &object) {
            return QString::fromUtf8(QJsonDocument(object).toJson());
        };
        QTest::newRow("not JSON") << u"payload"_s << signatureMessage;
        QTest::newRow("a JSON array") << u"[]"_s << signatureMessage;
        QTest::newRow("no signature") << manifest({{u"payload"_s, payload64}}) << signatureMessage;
        // "*" is outside the base64 alphabet. QByteArray's default decoding skips such characters
        // and would yield the correctly signed payload, so this row passes only if decoding is
        // strict.
        QTest::newRow("payload not base64")
            << manifest({{u"payload"_s, u"*"_s + payload64}, {u"signature"_s, signature64}}) << signatureMessage;
        QTest::newRow("signature not text")
            << manifest({{u"payload"_s, payload64}, {u"signature"_s, 5}}) << signatureMessage;
        QTest::newRow("signed by another key") << signedManifest(release(), m_otherSigner) << signatureMessage;
        // The signature is genuine but was made for version 1.4.12, while the payload says 9.9.9.
        QTest::newRow("payload changed after signing")
            << manifestOf(bytesOf(release(u"9.9.9"_s)), m_signer.sign(payload)) << signatureMessage;
        // An Ed25519 signature has 64 bytes; this one has 63.
        QTest::newRow("signature cut short") << manifestOf(payload, m_signer.sign(payload).chopped(1))
                                             << signatureMessage;
        // The signature fits here. A signed payload that isn't a JSON object still gets the
        // signature message, not the one about the application.
        QTest::newRow("signed payload not JSON")
            << manifestOf("not json", m_signer.sign("not json")) << signatureMessage;
        QTest::newRow("signed payload a JSON array") << manifestOf("[1]", m_signer.sign("[1]")) << signatureMessage;

        // The length is counted in UTF-16 code units of the text, white space included.
        const QString good = signedManifest(release());
        // JSON permits trailing white space, so the padded manifest would be valid but for its
        // length of 131073, one more than 128 * 1024. The next row, padded to exactly 131072, has
        // to be accepted.
        QTest::newRow("one character too long")
            << good + QString(131073 - good.size(), u' ') << invalidChannelMessage;
        QTest::newRow("longest allowed") << good + QString(131072 - good.size(), u' ') << QString();
    }

    void rejectsAnUntrustedManifest()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, message);
        // An empty message marks the one row that must pass. Reading the version shows that the
        // padding didn't disturb the payload.
        if (message.isEmpty())
            QCOMPARE(verifyUpdateManifest(manifest, u"windows"_s, channel()).version, u"1.4.12"_s);
        else
            expectRejected(manifest, message, channel());
    }

    void buildKeyDoesNotTrustTheTestKey()
    {
        // The same manifest passes under channel(). Failing here with the signature message shows
        // that the standard channel doesn't hold the test key.
        expectRejected(signedManifest(release()), signatureMessage, UpdateChannel::standard());
    }

    void comparesVersionsWithThisBuild_data()
    {
        // The expected results assume that this build is version 1.4.11. When the build's version
        // changes, the rows have to move with it.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        QTest::newRow("same") << u"1.4.11"_s << false;
        QTest::newRow("next patch") << u"1.4.12"_s << true;
        QTest::newRow("next minor") << u"1.5.0"_s << true;
        QTest::newRow("next major") << u"2.0.0"_s << true;
        QTest::newRow("previous patch") << u"1.4.10"_s << false;
        // Compared as text, "1.10.0" would sort before "1.4.11"; compared by number, 10 is greater
        // than 4.
        QTest::newRow("numeric, not textual") << u"1.10.0"_s << true;
        QTest::newRow("shorter and lower") << u"1.4"_s << false;
        QTest::newRow("trailing zero") << u"1.4.11.0"_s << false;
        QTest::newRow("fourth part") << u"1.4.11.1"_s << true;
        // Read as 1.0.99, which is lower because 0 is less than 4. If the bad part were dropped
        // instead, 1.99 would count as newer.
        QTest::newRow("non-number counts as 0") << u"1.x.99"_s << false;
    }

    void comparesVersionsWithThisBuild()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        QCOMPARE(isNewer(version), newer);
    }

    void checksTheStableManifest_data()
    {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<QString>("version"); // of the update offered; empty: none
        QTest::addColumn<QString>("message"); // of the failure; empty: none
        // The package has to be on the same host as the channel's server, here 127.0.0.1. The
        // server itself speaks plain http on another port, which doesn't matter because a check
        // never fetches the package.
        const QString localPackage = u"https://127.0.0.1/tallibo/updates/Tallibo-1.4.12.zip"_s;
        const auto ok = [&](const QString &manifest) { return httpResponse(200, manifest.toUtf8()); };
        QTest::newRow("newer release") << ok(signedManifest(release(u"1.4.12"_s, localPackage))) << u"1.4.12"_s
                                       << QString();
        QTest::newRow("same version") << ok(signedManifest(release(u"1.4.11"_s, localPackage))) << QString()
                                      << QString();
        QTest::newRow("older version") << ok(signedManifest(release(u"1.4.10"_s, localPackage))) << QString()
                                       << QString();
        // A 404 means that nothing is published, which is an ordinary result without an update;
        // other error statuses such as 503 are failures.
        QTest::newRow("no manifest") << httpResponse(404, "not found") << QString() << QString();
        QTest::newRow("server error") << httpResponse(503, "busy") << QString()
                                      << u"Ο έλεγχος για ενημέρωση απέτυχε (503)."_s;
        QTest::newRow("bad signature") << ok(signedManifest(release(u"1.4.12"_s, localPackage), m_otherSigner))
                                       << QString() << signatureMessage;
        QTest::newRow("package on another host") << ok(signedManifest(release())) << QString() << invalidFileMessage;
        // One UTF-16 code unit takes at most 3 bytes in UTF-8, so a body above 3 * 131072 = 393216
        // bytes can't be a manifest within the limit. This one has 393217.
        QTest::newRow("oversized body") << httpResponse(200, QByteArray(3 * 131072 + 1, ' ')) << QString()
                                        << invalidChannelMessage;
    }

    void checksTheStableManifest()
    {
        QFETCH(QByteArray, response);
        QFETCH(QString, version);
        QFETCH(QString, message);
        CannedHttpServer server(response);
        try {
            const auto update = syncAwait(checkUpdate(channel(server.address())));
            // Reached only when nothing was thrown, so a row that expects a failure stops here
            // instead of passing unnoticed.
            QVERIFY(message.isEmpty());
            QCOMPARE(update ? update->version : QString(), version);
        } catch (const UpdateError &error) {
            QCOMPARE(error.message(), message);
        }
        // Exactly one request: the check neither retries after an error nor fetches the package.
        QCOMPARE(server.requests.size(), 1);
        QVERIFY2(server.requests.first().startsWith("GET /updates/tallibo/stable.json HTTP/1.1\r\n"),
                 server.requests.first().constData());
    }

    void checkFailsWhenTheServerIsSilentOrAbsent()
    {
        CannedHttpServer silent{QByteArray()};
        UpdateChannel slow = channel(silent.address());
        // Keeps the test short; with the default the silent server would hold it up for 15
        // seconds.
        slow.timeout = 200ms;
        try {
            syncAwait(checkUpdate(slow));
            QFAIL("a silent server gave an answer");
        } catch (const UpdateError &error) {
            QCOMPARE(error.message(), u"Ο διακομιστής ενημερώσεων άργησε πολύ να απαντήσει."_s);
        }

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port is read while the server still listens, since serverPort() is 0 after close().
        // Closing then leaves a port that was free a moment ago and refuses connections.
        const quint16 port = closed.serverPort();
        closed.close();
        try {
            syncAwait(checkUpdate(channel(QUrl(u"http://127.0.0.1:"_s + QString::number(port)))));
            QFAIL("a closed port gave an answer");
        } catch (const UpdateError &error) {
            QCOMPARE(error.message(), u"Δεν υπάρχει σύνδεση με τον διακομιστή ενημερώσεων."_s);
        }
    }

    void checksADownloadedPackage_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("intact");
        QByteArray corrupted = package();
        // Flipping one bit keeps the size at 1000, so only the digest can reveal the change.
        corrupted[500] = char(corrupted[500] ^ 0x01);
        QTest::newRow("intact") << package() << true;
        QTest::newRow("one byte changed") << corrupted << false;
        QTest::newRow("one byte short") << package().chopped(1) << false;
        QTest::newRow("one byte more") << package() + 'x' << false;
        // The loop below never calls add() for this row, so finish() alone has to notice that all
        // 1000 bytes are missing.
        QTest::newRow("nothing") << QByteArray() << false;
    }

    void checksADownloadedPackage()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, intact);
        AppUpdate update;
        update.size = package().size();
        update.sha256 = QString::fromLatin1(QCryptographicHash::hash(package(), QCryptographicHash::Sha256).toHex());

        PackageCheck check(update);
        try {
            // Feeds the data in pieces as a network would: 1000 bytes become 300, 300, 300 and
            // 100. The check may throw from add() or from finish(); both count as a rejection.
            for (qsizetype offset = 0; offset < received.size(); offset += 300)
                check.add(QByteArrayView(received).sliced(offset, std::min<qsizetype>(300, received.size() - offset)));
            check.finish();
            QVERIFY(intact);
        } catch (const UpdateError &error) {
            QVERIFY(!intact);
            QCOMPARE(error.message(), badDownloadMessage);
        }
    }

    void downloadsThePackageThroughTheCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<QString>("failure"); // empty: the package arrives
        QByteArray altered = package();
        altered[0] = char(altered[0] ^ 0x01);
        QTest::newRow("intact") << 200 << package() << QString();
        QTest::newRow("another digest") << 200 << altered << badDownloadMessage;
        QTest::newRow("one byte short") << 200 << package().chopped(1) << badDownloadMessage;
        QTest::newRow("one byte longer") << 200 << package() + 'x' << badDownloadMessage;
        // Sends 8 MiB beyond the announced 1000 bytes. The result must be the same as for a single
        // byte too many.
        QTest::newRow("far longer") << 200 << package() + QByteArray(8 * 1024 * 1024, 'x') << badDownloadMessage;
        QTest::newRow("empty") << 200 << QByteArray() << badDownloadMessage;
        QTest::newRow("not found") << 404 << QByteArray("gone") << u"Η λήψη της ενημέρωσης απέτυχε (404)."_s;
        // The body is the correct package, so this row shows that the status decides, whatever the
        // bytes are.
        QTest::newRow("server error with the package")
            << 500 << package() << u"Η λήψη της ενημέρωσης απέτυχε (500)."_s;
    }

    void downloadsThePackageThroughTheCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(QString, failure);
        HttpStandIn server;
        HttpStandIn::Reply reply = HttpStandIn::Reply::text(status, served);
        reply.contentType = "application/zip";
        server.on("GET", "/tallibo/updates/Tallibo-1.4.12.zip", reply);
        const QTemporaryDir folder;
        const QString path = folder.filePath(u"Tallibo-windows.zip"_s);
        QList<double> fractions;
        const std::function<void(double)> progress = [&fractions](double fraction) { fractions.append(fraction); };

        // The release always describes the intact package; what the server sends comes from the
        // row.
        const AppUpdate update = releaseAt(server.url(u"/tallibo/updates/Tallibo-1.4.12.zip"_s), package());
        // failureOf() returns "(no failure)" when the download succeeds, so success and failure
        // fit one comparison.
        QCOMPARE(failureOf(downloadPackage(update, path, progress)),
                 failure.isEmpty() ? u"(no failure)"_s : failure);

        QCOMPARE(server.requestsTo("GET", "/tallibo/updates/Tallibo-1.4.12.zip").size(), 1);
        // Progress must not run backwards or exceed 1.0, even when more bytes arrive than
        // announced. Both checks also hold for an empty list, as when a download fails before
        // reporting anything.
        QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
        QVERIFY(std::all_of(fractions.cbegin(), fractions.cend(), [](double fraction) { return fraction <= 1.0; }));
        if (failure.isEmpty()) {
            // The folder must hold the package under the requested name and nothing else, so a
            // temporary file left beside it would fail the test.
            QCOMPARE(filesIn(folder.path()), (QHash<QString, QByteArray>{{u"Tallibo-windows.zip"_s, package()}}));
            // last() needs a non-empty list, so a successful download has to report progress at
            // least once and finish with 1.0.
            QCOMPARE(fractions.last(), 1.0);
        } else {
            QCOMPARE(filesIn(folder.path()), (QHash<QString, QByteArray>()));
        }
    }

    void downloadCutShortLeavesNothing()
    {
        // The response announces the whole package, sends half and closes.
        const QByteArray half = package().left(500);
        // Content-Length says 1000 while 500 bytes follow. The status is 200, so the early end has
        // to be reported as a bad download and the half already received must go. The empty
        // progress function shows that callers may omit it.
        CannedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + half);
        const QTemporaryDir folder;
        const AppUpdate update = releaseAt(server.address().resolved(QUrl(u"/p.zip"_s)), package());
        QCOMPARE(failureOf(downloadPackage(update, folder.filePath(u"p.zip"_s), {})), badDownloadMessage);
        QCOMPARE(filesIn(folder.path()), (QHash<QString, QByteArray>()));
    }

    void downloadWithoutServerLeavesNothing()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Built before close(), because the port number is gone afterwards.
        const QUrl address(u"http://127.0.0.1:"_s + QString::number(closed.serverPort()) + u"/p.zip"_s);
        closed.close();
        const QTemporaryDir folder;
        const QString failure = failureOf(downloadPackage(releaseAt(address, package()), folder.filePath(u"p.zip"_s), {}));
        // Only the beginning is fixed. What follows the bracket describes the connection error,
        // and the test doesn't tie itself to its wording.
        QVERIFY2(failure.startsWith(u"Η λήψη της ενημέρωσης απέτυχε ("_s), qPrintable(failure));
        QCOMPARE(filesIn(folder.path()), (QHash<QString, QByteArray>()));
    }

    void stateKeepsWhatTheCheckFound_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("version"); // kept in update; empty: none
        QTest::addColumn<QString>("failure"); // empty: none
        const QString localPackage = u"https://127.0.0.1/tallibo/updates/Tallibo-1.4.12.zip"_s;
        QTest::newRow("newer release") << 200 << signedManifest(release(u"1.4.12"_s, localPackage)) << u"1.4.12"_s
                                       << QString();
        QTest::newRow("up to date") << 200 << signedManifest(release(u"1.4.11"_s, localPackage)) << QString()
                                    << QString();
        QTest::newRow("no manifest") << 404 << QString() << QString() << QString();
        // 9.9.9 is the update the state held before the check. A failure keeps it, whereas the
        // successful "up to date" and "no manifest" rows clear it.
        QTest::newRow("server error") << 503 << QString() << u"9.9.9"_s
                                      << u"Ο έλεγχος για ενημέρωση απέτυχε (503)."_s;
        QTest::newRow("bad signature") << 200 << signedManifest(release(u"1.4.12"_s, localPackage), m_otherSigner)
                                       << u"9.9.9"_s << signatureMessage;
    }

    void stateKeepsWhatTheCheckFound()
    {
        QFETCH(int, status);
        QFETCH(QString, manifest);
        QFETCH(QString, version);
        QFETCH(QString, failure);
        HttpStandIn server;
        const UpdateChannel served = servedChannel(server, HttpStandIn::Reply::text(status, manifest.toUtf8()));
        const auto state = stateOf(QString(), std::make_shared<RecordingDesktop>());
        AppUpdate earlier;
        earlier.version = u"9.9.9"_s;
        state->update = earlier;
        // Created after the earlier update is set, so it counts only signals from the check
        // itself.
        QSignalSpy changed(state.get(), &AppState::changed);

        const QString failed = failureOf(state->checkForUpdate(served));
        QCOMPARE(failed, failure.isEmpty() ? u"(no failure)"_s : failure);
        QCOMPARE(state->update ? state->update->version : QString(), version);
        // A failed check leaves the state as it was, unannounced.
        QCOMPARE(changed.size(), failure.isEmpty() ? 1 : 0);
        QCOMPARE(server.requests().size(), 1);
    }

    void insideTheSuiteTheStateStandsAside()
    {
        HttpStandIn server;
        const QString localPackage = u"https://127.0.0.1/tallibo/updates/Tallibo-1.4.12.zip"_s;
        // The server offers a newer release that a stand-alone state would accept, so an empty
        // result below can only mean that the state didn't look.
        const UpdateChannel served = servedChannel(
            server, HttpStandIn::Reply::text(200, signedManifest(release(u"1.4.12"_s, localPackage)).toUtf8()));
        const auto desktop = std::make_shared<RecordingDesktop>();
        // The non-empty namespace places the state inside the Suite, where both checking and
        // installing are left to the Suite.
        const auto state = stateOf(u"account-7"_s, desktop);
        QSignalSpy changed(state.get(), &AppState::changed);

        QVERIFY(!syncAwait(state->checkForUpdate(served)));
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!state->update);
        QVERIFY(changed.isEmpty());

        AppUpdate update;
        update.url = localPackage;
        // Unlike the check, which quietly returns nothing, an install request is refused with a
        // message, and it must not reach the desktop.
        QCOMPARE(failureOf(state->installUpdate(update, {})), u"Η Suite ενημερώνεται από τη δική της εγκατάσταση."_s);
        QVERIFY(desktop->installs.isEmpty());
    }

    void stateHandsTheReleaseToTheDesktop()
    {
        const auto desktop = std::make_shared<RecordingDesktop>();
        const auto state = stateOf(QString(), desktop);
        // The address is never contacted: RecordingDesktop notes the install request instead of
        // downloading.
        const AppUpdate update = releaseAt(QUrl(packageUrl), package());
        QList<double> fractions;
        const std::function<void(double)> progress = [&fractions](double fraction) { fractions.append(fraction); };

        syncAwait(state->installUpdate(update, progress));
        QCOMPARE(desktop->installs.size(), 1);
        QCOMPARE(desktop->installs[0].url, packageUrl);
        QCOMPARE(desktop->installs[0].sha256, update.sha256);
        QCOMPARE(desktop->installs[0].size, update.size);
        // The desktop double reports 1.0 once, so finding that value here shows that the caller's
        // progress function was passed through.
        QCOMPARE(fractions, QList<double>{1.0});

        // A failure raised by the desktop has to reach the caller with its text unchanged.
        desktop->failure = u"Η λήψη της ενημέρωσης απέτυχε (404)."_s;
        QCOMPARE(failureOf(state->installUpdate(update, progress)), u"Η λήψη της ενημέρωσης απέτυχε (404)."_s);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated .moc has to be included
// after it; without that its meta-object would be undefined at link time.
TESSARO_TEST_GUILESS_MAIN(UpdateTest)
#include "test_update.moc"
