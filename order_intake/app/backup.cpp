#include "order_intake/app/backup.h"

#include "order_intake/app/settings.h"
#include "order_intake/app/update.h"
#include "platform/concurrency/off_thread.h"
#include "platform/crypto/crypto_bytes.h"
#include "platform/json/ordered_json.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr QByteArrayView magic("TLDATA1");
constexpr qsizetype saltLength = 16;
constexpr qsizetype nonceLength = 12;
constexpr qsizetype tagLength = 16;
constexpr qsizetype headerLength = magic.size() + saltLength + nonceLength;
constexpr qsizetype smallestFile = headerLength + tagLength;
constexpr int keyIterations = 200000;
constexpr int keyLength = 32;
// zlib's window bits for a gzip wrapper instead of a zlib one.
constexpr int gzipWindowBits = 15 + 16;
// No backup content comes near this (the ERP files, the statistics and the
// logo, in base64); a file that inflates beyond it is refused.
constexpr qsizetype maxContentLength = 160 * 1024 * 1024;
// The pieces in which a backup is decrypted and inflated.
constexpr qsizetype pieceLength = 1 << 20;
// The largest piece handed to zlib or OpenSSL at once (their lengths are 32-bit).
constexpr qsizetype maxChunk = 1 << 30;

const std::array<QString, 9> documentNames = {
    u"settings"_s, u"learned"_s, u"senders"_s, u"sent"_s, u"read"_s,
    u"per_box"_s, u"not_items"_s, u"ocr_fixes"_s, u"company"_s,
};

const std::array<QString, 9> secretNames = {
    u"company_settings"_s, u"imap_password"_s, u"imap2_password"_s, u"ms_refresh"_s, u"pylon_password"_s,
    u"relay_key"_s, u"ai_key_claude"_s, u"ai_key_gemini"_s, u"ai_key_openai"_s,
};

const std::array<QString, 5> dataFileNames = {
    erpFileName(ErpFile::items), erpFileName(ErpFile::boxes), erpFileName(ErpFile::customers),
    u"logo.png"_s, u"stats.json"_s,
};

BackupError notBackup()
{
    return BackupError(u"Το αρχείο δεν είναι αντίγραφο ασφαλείας του Tallibo (.tldata)."_s);
}

// A wrong password, an altered file and a damaged content look alike.
BackupError altered()
{
    return BackupError(u"Λάθος κωδικός (ή το αρχείο έχει αλλοιωθεί)."_s);
}

BackupError cryptoFailed()
{
    return BackupError(u"Η κρυπτογράφηση απέτυχε."_s);
}

QString two(int number)
{
    return QString::number(number).rightJustified(2, u'0');
}

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(count)) != 1)
        throw cryptoFailed();
    return bytes;
}

// The AES key of a password and a salt, wiped when it goes.
class BackupKey
{
public:
    BackupKey(const QString &password, QByteArrayView salt)
    {
        QByteArray utf8 = password.toUtf8();
        const int derived = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), platform::bytesOf(salt), int(salt.size()),
                                              keyIterations, EVP_sha256(), keyLength, m_bytes.data());
        OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
        if (derived != 1)
            throw cryptoFailed();
    }
    ~BackupKey() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    BackupKey(const BackupKey &) = delete;
    BackupKey &operator=(const BackupKey &) = delete;

    const unsigned char *data() const { return m_bytes.data(); }

private:
    std::array<unsigned char, keyLength> m_bytes{};
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-GCM under the key and nonce, the magic as additional data; 1 encrypts, 0 decrypts.
CipherContext gcm(const BackupKey &key, QByteArrayView nonce, int encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int ignored = 0;
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.data(), platform::bytesOf(nonce), encrypt) != 1
        || EVP_CipherUpdate(context.get(), nullptr, &ignored, platform::bytesOf(magic), int(magic.size())) != 1)
        throw cryptoFailed();
    return context;
}

// The input run through the cipher; GCM gives one output byte per input byte.
QByteArray cipherUpdate(EVP_CIPHER_CTX *context, QByteArrayView input)
{
    QByteArray output(input.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    qsizetype written = 0;
    for (qsizetype done = 0; done < input.size();) {
        const qsizetype chunk = std::min(input.size() - done, maxChunk);
        int length = 0;
        if (EVP_CipherUpdate(context, out + written, &length, platform::bytesOf(input) + done, int(chunk)) != 1)
            throw cryptoFailed();
        done += chunk;
        written += length;
    }
    output.truncate(written);
    return output;
}

// Ciphertext followed by the tag.
QByteArray seal(const BackupKey &key, QByteArrayView nonce, QByteArrayView plaintext)
{
    const CipherContext context = gcm(key, nonce, 1);
    QByteArray sealed = cipherUpdate(context.get(), plaintext);
    std::array<unsigned char, tagLength> tag{};
    int length = 0;
    if (EVP_CipherFinal_ex(context.get(), tag.data(), &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tag.size()), tag.data()) != 1)
        throw cryptoFailed();
    sealed.append(reinterpret_cast<const char *>(tag.data()), tag.size());
    return sealed;
}

QByteArray gzip(QByteArrayView data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw cryptoFailed();
    const auto end = qScopeGuard([&stream] { deflateEnd(&stream); });
    QByteArray compressed;
    std::array<char, 64 * 1024> buffer;
    qsizetype offset = 0;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const qsizetype chunk = std::min(data.size() - offset, maxChunk);
        stream.next_in = const_cast<Bytef *>(platform::bytesOf(data) + offset);
        stream.avail_in = uInt(chunk);
        offset += chunk;
        flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            compressed.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    return compressed;
}

// A gzip stream inflated piece by piece, up to maxContentLength.
class GzipReader
{
public:
    GzipReader()
    {
        if (inflateInit2(&m_stream, gzipWindowBits) != Z_OK)
            throw cryptoFailed();
    }
    ~GzipReader() { inflateEnd(&m_stream); }
    GzipReader(const GzipReader &) = delete;
    GzipReader &operator=(const GzipReader &) = delete;

    void feed(QByteArrayView piece)
    {
        m_stream.next_in = const_cast<Bytef *>(platform::bytesOf(piece));
        m_stream.avail_in = uInt(piece.size());
        std::array<char, 64 * 1024> buffer;
        while (!m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            m_stream.avail_out = uInt(buffer.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            m_inflated.append(buffer.data(), qsizetype(buffer.size() - m_stream.avail_out));
            if (m_inflated.size() > maxContentLength)
                throw altered();
            m_ended = status == Z_STREAM_END;
            // Z_BUF_ERROR: this piece is used up.
            if (!m_ended && status != Z_OK && status != Z_BUF_ERROR)
                throw altered();
            if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
                break;
        }
    }

    // The content, once the stream has ended.
    QByteArray take()
    {
        if (!m_ended)
            throw altered();
        return std::move(m_inflated);
    }

private:
    z_stream m_stream{};
    QByteArray m_inflated;
    bool m_ended = false;
};

// The ciphertext run through the cipher in pieces, each handed to `use`.
template<typename Use>
void decryptInPieces(EVP_CIPHER_CTX *context, QByteArrayView ciphertext, Use use)
{
    QByteArray piece(pieceLength, Qt::Uninitialized);
    for (qsizetype done = 0; done < ciphertext.size(); done += pieceLength) {
        const QByteArrayView input = ciphertext.sliced(done, std::min(pieceLength, ciphertext.size() - done));
        int length = 0;
        if (EVP_CipherUpdate(context, reinterpret_cast<unsigned char *>(piece.data()), &length,
                             platform::bytesOf(input), int(input.size()))
            != 1)
            throw cryptoFailed();
        use(QByteArrayView(piece).first(length));
    }
}

// The gunzipped plaintext. The tag is checked over the whole ciphertext
// first, keeping nothing; then it is decrypted again straight into the
// inflater, so that the compressed content is never held whole and nothing
// of an altered file is inflated.
QByteArray openContent(const BackupKey &key, QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag)
{
    const CipherContext checking = gcm(key, nonce, 0);
    decryptInPieces(checking.get(), ciphertext, [](QByteArrayView) {});
    std::array<unsigned char, tagLength> expected{};
    std::copy_n(platform::bytesOf(tag), expected.size(), expected.begin());
    int length = 0;
    if (EVP_CIPHER_CTX_ctrl(checking.get(), EVP_CTRL_GCM_SET_TAG, int(expected.size()), expected.data()) != 1)
        throw cryptoFailed();
    if (EVP_CipherFinal_ex(checking.get(), nullptr, &length) != 1)
        throw altered();
    const CipherContext reading = gcm(key, nonce, 0);
    GzipReader content;
    decryptInPieces(reading.get(), ciphertext, [&content](QByteArrayView piece) { content.feed(piece); });
    return content.take();
}

QByteArray contentText(const platform::EncodedMembers &documents, const platform::EncodedMembers &secrets, const platform::EncodedMembers &files)
{
    return platform::orderedObject({
        {u"v"_s, platform::jsonText(1)},
        {u"app"_s, platform::jsonText(QString(appVersion))},
        {u"date"_s, platform::jsonText(QDateTime::currentDateTime().toString(Qt::ISODateWithMs))},
        {u"json"_s, platform::orderedObject(documents)},
        {u"secrets"_s, platform::orderedObject(secrets)},
        {u"files"_s, platform::orderedObject(files)},
    });
}

// The data files there are in the folder.
QHash<QString, QByteArray> readDataFiles(const std::optional<QString> &dataDir)
{
    QHash<QString, QByteArray> files;
    if (!dataDir)
        return files;
    for (const QString &name : dataFileNames) {
        if (std::optional<QByteArray> bytes = platform::io_files::read(*dataDir + u'/' + name))
            files.insert(name, *std::move(bytes));
    }
    return files;
}

// The data files in the folder, as base64 text.
platform::EncodedMembers dataFiles(const std::optional<QString> &dataDir)
{
    const QHash<QString, QByteArray> read = readDataFiles(dataDir);
    platform::EncodedMembers files;
    for (const QString &name : dataFileNames) {
        if (const auto bytes = read.constFind(name); bytes != read.cend())
            files.append({name, platform::jsonText(QString::fromLatin1(bytes->toBase64()))});
    }
    return files;
}

void writeDataFiles(const std::optional<QString> &dataDir, const QHash<QString, QByteArray> &files)
{
    if (!dataDir)
        return;
    for (const QString &name : dataFileNames) {
        const auto file = files.constFind(name);
        platform::io_files::write(*dataDir + u'/' + name,
                        file == files.cend() ? std::nullopt : std::optional<QByteArray>(*file));
    }
}

// Everything a restore writes, read and checked in full before the first write.
struct RestorePlan
{
    QList<std::pair<QString, QJsonObject>> documents;
    QList<std::pair<QString, std::optional<QString>>> secrets; // nothing deletes the secret
    QHash<QString, QByteArray> files;                          // the data files the backup holds
    QString date;
};

// A section of the content; a missing one is empty, one of another type is damage.
QJsonObject section(const QJsonObject &content, const QString &key)
{
    const QJsonValue value = content.value(key);
    if (value.isUndefined())
        return {};
    if (!value.isObject())
        throw altered();
    return value.toObject();
}

QString backupDate(const QJsonValue &value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    const QDate date = time.date();
    return two(date.day()) + u'/' + two(date.month()) + u'/' + QString::number(date.year());
}

// Keys other than the backed-up names are ignored.
RestorePlan restorePlan(const QJsonObject &content)
{
    RestorePlan plan;
    const QJsonObject documents = section(content, u"json"_s);
    for (const QString &name : documentNames) {
        if (!documents.contains(name))
            continue;
        const QJsonValue document = documents.value(name);
        if (!document.isObject())
            throw altered();
        plan.documents.append({name, document.toObject()});
    }
    const QJsonObject secrets = section(content, u"secrets"_s);
    for (const QString &name : secretNames) {
        if (!secrets.contains(name))
            continue;
        const QJsonValue secret = secrets.value(name);
        if (secret.isNull())
            plan.secrets.append({name, std::nullopt});
        else if (secret.isString())
            plan.secrets.append({name, secret.toString()});
        else
            throw altered();
    }
    const QJsonObject files = section(content, u"files"_s);
    for (const QString &name : dataFileNames) {
        if (!files.contains(name))
            continue;
        const QJsonValue file = files.value(name);
        if (!file.isString())
            throw altered();
        auto decoded = QByteArray::fromBase64Encoding(file.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw altered();
        plan.files.insert(name, *std::move(decoded));
    }
    plan.date = backupDate(content.value(u"date"_s));
    return plan;
}

} // namespace

QByteArray encryptBackup(const QByteArray &contentJson, const QString &password)
{
    const QByteArray salt = randomBytes(saltLength);
    const QByteArray nonce = randomBytes(nonceLength);
    const BackupKey key(password, salt);
    QByteArray file;
    file.append(magic).append(salt).append(nonce).append(seal(key, nonce, gzip(contentJson)));
    return file;
}

QJsonObject decryptBackup(const QByteArray &bytes, const QString &password)
{
    const QByteArrayView file(bytes);
    if (file.size() < smallestFile || !file.startsWith(magic))
        throw notBackup();
    const QByteArrayView salt = file.sliced(magic.size(), saltLength);
    const QByteArrayView nonce = file.sliced(magic.size() + saltLength, nonceLength);
    const QByteArrayView ciphertext = file.sliced(headerLength, file.size() - smallestFile);
    const QByteArrayView tag = file.last(tagLength);
    // Gzip grows a content that does not compress by a few bytes in a thousand.
    if (ciphertext.size() > maxContentLength + maxContentLength / 100)
        throw altered();
    const QByteArray json = openContent(BackupKey(password, salt), nonce, ciphertext, tag);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw altered();
    return document.object();
}

QString backupFileName(const QDateTime &time)
{
    const QDate day = time.date();
    return u"Tallibo-αντίγραφο-"_s + two(day.day()) + u'-' + two(day.month()) + u'-' + QString::number(day.year())
        + u".tldata"_s;
}

QCoro::Task<QByteArray> makeBackup(const Storage &storage, QString password)
{
    platform::EncodedMembers documents;
    for (const QString &name : documentNames) {
        const QJsonObject document = co_await storage.readJson(name);
        documents.append({name, platform::jsonText(document)});
    }
    // A secret that cannot be read must not be saved as "none": restoring the
    // backup would delete it.
    platform::EncodedMembers secrets;
    for (const QString &name : secretNames) {
        std::optional<QString> secret;
        try {
            secret = co_await storage.secretOrThrow(name);
        } catch (const platform::SecretStoreError &) {
            throw BackupError(u"Η ασφαλής αποθήκη κωδικών του συστήματος δεν απαντά· το αντίγραφο ασφαλείας δεν έγινε."_s);
        }
        const QJsonValue value = secret ? QJsonValue(*secret) : QJsonValue(QJsonValue::Null);
        secrets.append({name, platform::jsonText(value)});
    }
    const QByteArray content = contentText(documents, secrets, dataFiles(storage.dataDir()));
    auto encrypting = platform::offThread([content, password] { return encryptBackup(content, password); });
    platform::Outcome<QByteArray> encrypted = co_await encrypting;
    co_return encrypted.take();
}

QCoro::Task<QString> restoreBackup(Storage &storage, QByteArray bytes, QString password)
{
    auto reading = platform::offThread([bytes, password] { return restorePlan(decryptBackup(bytes, password)); });
    platform::Outcome<RestorePlan> read = co_await reading;
    const RestorePlan plan = read.take();
    bytes.clear();

    // What the restore replaces is read before the first write, so that a
    // restore that fails part-way puts it back. The secrets go first: the
    // secure store is what fails most.
    RestorePlan previous;
    std::exception_ptr failure;
    try {
        for (const auto &secret : plan.secrets)
            previous.secrets.append({secret.first, co_await storage.secretOrThrow(secret.first)});
        for (const auto &document : plan.documents)
            previous.documents.append({document.first, co_await storage.readJson(document.first)});
        previous.files = readDataFiles(storage.dataDir());
    } catch (...) {
        failure = std::current_exception();
    }
    qsizetype secretsWritten = 0;
    qsizetype documentsWritten = 0;
    bool filesTouched = false;
    if (!failure) {
        try {
            for (; secretsWritten < plan.secrets.size(); ++secretsWritten)
                co_await storage.setSecretOrThrow(plan.secrets[secretsWritten].first, plan.secrets[secretsWritten].second);
            for (; documentsWritten < plan.documents.size(); ++documentsWritten)
                co_await storage.writeJson(plan.documents[documentsWritten].first, plan.documents[documentsWritten].second);
            filesTouched = true;
            writeDataFiles(storage.dataDir(), plan.files);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            for (qsizetype i = 0; i < secretsWritten; ++i) {
                try {
                    co_await storage.setSecretOrThrow(previous.secrets[i].first, previous.secrets[i].second);
                } catch (const std::exception &) {
                    // The store refuses: nothing more can be put back there.
                }
            }
            for (qsizetype i = 0; i < documentsWritten; ++i)
                co_await storage.writeJson(previous.documents[i].first, previous.documents[i].second);
            if (filesTouched)
                writeDataFiles(storage.dataDir(), previous.files);
        }
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const platform::SecretStoreError &) {
            throw BackupError(u"Η ασφαλής αποθήκη κωδικών του συστήματος δεν απαντά· η επαναφορά δεν ολοκληρώθηκε."_s);
        }
    }
    co_return plan.date;
}

} // namespace order_intake
