#include "order_intake/app/state.h"

#include "order_intake/app/desktop_services.h"
#include "order_intake/app/images.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/shared_item.h"
#include "order_intake/mail/attachments.h"
#include "order_intake/mail/content.h"
#include "platform/concurrency/lifetime_guard.h"
#include "platform/json/json_text.h"
#include "platform/storage/io_files.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

const QString scanPrefix = u"scan:"_s;
const QString textExtension = u".msg"_s;
const QString voiceExtension = u".voice"_s;
const QString repeatExtension = u".repeat"_s;
const QString pdfExtension = u".pdf"_s;
const QString photoExtension = u".jpg"_s;
const QString transcriptExtension = u".txt"_s;

const QString repeatName = u"Ξανά την προηγούμενη"_s;
const QString repeatTitle = u"Ξανά η προηγούμενη παραγγελία"_s;
const QString photoLabel = u"📷 Φωτογραφία"_s;

// Shared files larger than this are not read.
constexpr qint64 maxSharedBytes = maxAttachmentBytes;

QString fileNameOf(const QString &id)
{
    return id.mid(scanPrefix.size());
}

// The local time of creation as 20251203_101500.
QString stamp()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss"_s);
}

// The subject of a scan by the end of its file name.
QString scanTitle(const QString &fileName)
{
    if (fileName.endsWith(textExtension))
        return u"Κείμενο από Viber, WhatsApp κ.λπ."_s;
    if (fileName.endsWith(voiceExtension))
        return u"Φωνητική παραγγελία"_s;
    if (fileName.endsWith(repeatExtension))
        return repeatTitle;
    if (fileName.endsWith(pdfExtension))
        return u"Σαρωμένο PDF"_s;
    return u"Φωτογραφία παραγγελίας"_s;
}

// The text form of a key's value; "" when it is missing or null.
QString textOf(const QJsonObject &data, const QString &key)
{
    const QJsonValue value = data.value(key);
    return value.isUndefined() || value.isNull() ? QString() : platform::jsonTextForm(value);
}

bool isTransferred(const QJsonObject &data)
{
    return data.value(u"suite"_s) == QJsonValue(true);
}

// Day and month of the repeated order's time as dd/mm; nothing when "from" is no date.
std::optional<QString> fromDay(const QJsonObject &data)
{
    const QString text = textOf(data, u"from"_s);
    QDate date = QDateTime::fromString(text, Qt::ISODateWithMs).date();
    if (!date.isValid())
        date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toString(u"dd/MM"_s);
}

std::optional<QJsonObject> decodeObject(const QByteArray &bytes)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Name and subject of a listed repeat file; the fallbacks when it cannot be read.
std::pair<QString, QString> repeatListing(const std::optional<QByteArray> &bytes)
{
    const std::optional<QJsonObject> data = bytes ? decodeObject(*bytes) : std::nullopt;
    if (!data)
        return {repeatName, repeatTitle};
    const QString customer = textOf(*data, u"c"_s);
    const QString name = customer.isEmpty() ? repeatName : customer;
    if (const std::optional<QString> day = fromDay(*data))
        return {name, u"↻ Ξανά η παραγγελία της "_s + *day};
    if (isTransferred(*data))
        return {name, u"Corvana Tessaro - Νέα παραγγελία"_s};
    return {name, repeatTitle};
}

MailRead readText(const QByteArray &bytes)
{
    MailRead mail;
    mail.subject = scanTitle(textExtension);
    mail.content = QString::fromUtf8(bytes);
    mail.lines = bodyLines(mail.content);
    finish(mail.lines, mail.notes);
    return mail;
}

MailRead readRepeat(const QJsonObject &data)
{
    QStringList lines;
    const QJsonArray rows = data.value(u"rows"_s).toArray();
    for (const QJsonValue &entry : rows) {
        const QJsonArray cells = entry.toArray();
        if (cells.size() < 4)
            continue;
        lines.append(platform::jsonTextForm(cells.at(2)) + u' ' + platform::jsonTextForm(cells.at(3)) + u"  "_s
                     + platform::jsonTextForm(cells.at(1)) + u"  ("_s + platform::jsonTextForm(cells.at(0))
                     + u')');
    }
    const QJsonObject contact = data.value(u"suite_contact"_s).toObject();
    QStringList notes;
    const std::pair<QString, QString> contactLines[] = {
        {u"Διεύθυνση: "_s, textOf(contact, u"address"_s)},
        {u"Τηλέφωνο: "_s, textOf(contact, u"phone"_s)},
        {u"Email: "_s, textOf(contact, u"email"_s)},
    };
    for (const auto &[label, value] : contactLines) {
        if (!value.isEmpty())
            notes.append(label + value);
    }

    MailRead mail;
    mail.from = textOf(contact, u"email"_s);
    mail.name = textOf(data, u"c"_s);
    const std::optional<QString> day = fromDay(data);
    if (isTransferred(data))
        mail.subject = u"Corvana Tessaro"_s;
    else
        mail.subject = day ? u"Ξανά η παραγγελία της "_s + *day : u"Ξανά η παραγγελία"_s;
    mail.content = (notes + lines).join(u'\n');
    mail.lines = lines;
    mail.notes = notes;
    return mail;
}

MailRead readVoice(const QByteArray &bytes)
{
    const QStringList parts = QString::fromUtf8(bytes).split(u'\n');
    MailRead mail;
    mail.name = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!parts.at(i).trimmed().isEmpty())
            mail.lines.append(parts.at(i));
    }
    mail.subject = scanTitle(voiceExtension);
    mail.content = mail.lines.join(u'\n');
    return mail;
}

// A transcription as kept beside its picture: the customer text, then the lines.
QByteArray transcriptBytes(const Transcription &transcription)
{
    return (QStringList{transcription.customer} + transcription.lines).join(u'\n').toUtf8();
}

Transcription transcriptOf(const QByteArray &bytes)
{
    const QStringList parts = QString::fromUtf8(bytes).split(u'\n');
    Transcription transcription;
    transcription.customer = parts.value(0);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!parts.at(i).trimmed().isEmpty())
            transcription.lines.append(parts.at(i));
    }
    return transcription;
}

MailRead readPicture(const QString &fileName, const Transcription &transcription)
{
    MailRead mail;
    mail.name = transcription.customer;
    mail.subject = scanTitle(fileName);
    mail.content = transcription.lines.join(u'\n');
    mail.lines = transcription.lines;
    if (transcription.lines.isEmpty())
        mail.notes.append(u"Το AI δεν βρήκε γραμμές παραγγελίας στην εικόνα."_s);
    return mail;
}

// The bytes of a shared file; throws io_files::FileError when it is missing or too large.
QByteArray readShared(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > maxSharedBytes)
        throw platform::io_files::FileError(u"Το αρχείο είναι πολύ μεγάλο: "_s + info.fileName());
    std::optional<QByteArray> bytes = platform::io_files::read(path);
    if (!bytes)
        throw platform::io_files::FileError(u"Το αρχείο δεν βρέθηκε: "_s + info.fileName());
    return *std::move(bytes);
}

} // namespace

QCoro::Task<> AppState::loadScans()
{
    const platform::LifetimeGuard alive(this);
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(-settings.days);
    const std::optional<QList<platform::io_files::FileEntry>> entries = co_await alive(storage.listScans());
    if (!entries)
        co_return;
    QList<MailHeader> headers;
    for (const platform::io_files::FileEntry &entry : *entries) {
        if (entry.name.endsWith(transcriptExtension) || entry.modified <= cutOff)
            continue;
        MailHeader header;
        header.id = scanPrefix + entry.name;
        header.date = MailHeader::minuteOf(entry.modified);
        header.subject = scanTitle(entry.name);
        if (entry.name.endsWith(textExtension)) {
            header.name = u"💬 Μήνυμα"_s;
        } else if (entry.name.endsWith(voiceExtension)) {
            header.name = u"🎤 Φωνητική"_s;
        } else if (entry.name.endsWith(repeatExtension)) {
            std::optional<QByteArray> bytes;
            try {
                bytes = co_await storage.readScan(entry.name);
            } catch (const platform::io_files::FileError &) {
                // Listed with the fallback texts; opening it shows the failure.
            }
            // After the read or its failure.
            if (!alive)
                co_return;
            std::tie(header.name, header.subject) = repeatListing(bytes);
        } else {
            header.name = photoLabel;
            header.hasAttachments = true;
        }
        headers.append(header);
    }
    scans = headers;
}

QCoro::Task<QJsonObject> AppState::repeatData(QString id)
{
    const std::optional<QByteArray> bytes = co_await storage.readScan(fileNameOf(id));
    if (!bytes)
        co_return QJsonObject();
    const std::optional<QJsonObject> data = decodeObject(*bytes);
    if (!data)
        throw platform::AppError(u"Η επανάληψη της παραγγελίας δεν διαβάζεται."_s);
    co_return *data;
}

QCoro::Task<MailRead> AppState::readScan(QString id)
{
    const platform::LifetimeGuard alive(this);
    const QString fileName = fileNameOf(id);
    const std::optional<QByteArray> bytes = co_await storage.readScan(fileName);
    if (!bytes)
        throw platform::AppError(u"Η σάρωση δεν βρέθηκε."_s);
    if (fileName.endsWith(textExtension))
        co_return readText(*bytes);
    if (fileName.endsWith(repeatExtension)) {
        const QJsonObject data = co_await repeatData(id);
        co_return readRepeat(data);
    }
    if (fileName.endsWith(voiceExtension))
        co_return readVoice(*bytes);

    const QString transcriptName = fileName + transcriptExtension;
    if (const std::optional<QByteArray> cached = co_await storage.readScan(transcriptName))
        co_return readPicture(fileName, transcriptOf(*cached));
    // The transcription hook is set exactly while reading photos with AI is on.
    const OcrHook transcribe = ocrHook();
    if (!settings.aiOcr || !transcribe)
        throw platform::AppError(u"Η ανάγνωση φωτογραφιών με AI δεν είναι ενεργή (Ρυθμίσεις → AI)."_s);
    const std::optional<Transcription> transcription = co_await alive(transcribe(*bytes, fileName));
    if (!transcription)
        throw closed();
    // Kept even without lines, so that the picture is not sent again.
    const QByteArray transcript = transcriptBytes(*transcription);
    co_await storage.writeScan(transcriptName, transcript);
    co_return readPicture(fileName, *transcription);
}

QCoro::Task<QString> AppState::storeScan(QString extension, QByteArray bytes)
{
    const std::optional<QString> folder = storage.scanDir();
    if (!folder)
        throw platform::io_files::FileError(u"Δεν υπάρχει φάκελος για την αποθήκευση."_s);
    // A name is taken by a scan or by a transcription left behind. The check and
    // the write run without a pause between them, so two items stored in the
    // same second get 20251203_101500.msg and 20251203_101500_2.msg.
    const auto taken = [&folder](const QString &name) {
        return QFileInfo::exists(*folder + u'/' + name) || QFileInfo::exists(*folder + u'/' + name + transcriptExtension);
    };
    const QString base = stamp();
    QString name = base + extension;
    for (int counter = 2; taken(name); ++counter)
        name = base + u'_' + QString::number(counter) + extension;
    const platform::LifetimeGuard alive(this);
    const QString id = scanPrefix + name;
    if (co_await alive(storage.writeScan(name, bytes)) && co_await alive(loadScans()))
        touch(Area::mails);
    co_return id;
}

QCoro::Task<QString> AppState::addText(QString text)
{
    const QString id = co_await storeScan(textExtension, text.toUtf8());
    co_return id;
}

QCoro::Task<QString> AppState::addScan(QByteArray bytes, bool pdf)
{
    const QString extension = pdf ? pdfExtension : photoExtension;
    const QString id = co_await storeScan(extension, std::move(bytes));
    co_return id;
}

QCoro::Task<QString> AppState::addVoice(QString customer, QStringList lines)
{
    const QByteArray bytes = (QStringList{customer} + lines).join(u'\n').toUtf8();
    const QString id = co_await storeScan(voiceExtension, bytes);
    co_return id;
}

QCoro::Task<std::optional<QString>> AppState::addRepeat(Customer customer)
{
    const platform::LifetimeGuard alive(this);
    const std::optional<QList<OrderStat>> records = co_await alive(loadStats());
    if (!records)
        co_return std::nullopt;
    const std::optional<OrderStat> last = lastOrderOf(*records, customer.name, customer.code);
    if (!last)
        co_return std::nullopt;
    QJsonArray rows;
    for (const StatItem &item : last->items) {
        const QString qty = item.qty.isEmpty() ? platform::jsonTextForm(QJsonValue(item.pieces)) : item.qty;
        const QString unit = item.unit.isEmpty() ? u"ΤΕΜ"_s : item.unit;
        rows.append(QJsonArray{item.code, item.name, qty, unit});
    }
    // The keys sort as they are written: c, cc, from, rows.
    const QJsonObject data{{u"c"_s, customer.name},
                           {u"cc"_s, customer.code},
                           {u"from"_s, last->time.toLocalTime().toString(Qt::ISODate)},
                           {u"rows"_s, rows}};
    const QByteArray bytes = QJsonDocument(data).toJson(QJsonDocument::Compact);
    const QString id = co_await storeScan(repeatExtension, bytes);
    co_return id;
}

QCoro::Task<std::optional<QString>> AppState::addShared(QList<SharedItem> items)
{
    const platform::LifetimeGuard alive(this);
    std::optional<QString> first;
    for (const SharedItem &item : items) {
        std::optional<QString> id;
        if (item.kind == u"text"_s || item.kind == u"url"_s) {
            if (item.value.trimmed().isEmpty())
                continue;
            id = co_await alive(addText(item.value));
        } else {
            const bool pdf = item.mimeType == u"application/pdf"_s || item.value.toLower().endsWith(pdfExtension);
            const bool image = item.mimeType.startsWith(u"image/"_s) || item.kind == u"image"_s;
            if (!pdf && !image)
                continue;
            std::optional<QByteArray> bytes = readShared(item.value);
            if (!pdf)
                bytes = co_await alive(images::shrinkToJpeg(*bytes));
            if (!bytes)
                co_return first;
            id = co_await alive(addScan(*bytes, pdf));
        }
        if (!id)
            co_return first;
        if (!first)
            first = id;
    }
    co_return first;
}

QCoro::Task<std::optional<QString>> AppState::scanFromScanner()
{
    const platform::LifetimeGuard alive(this);
    const std::shared_ptr<DesktopServices> desktopServices = m_desktop;
    const std::optional<std::optional<QByteArray>> page = co_await alive(desktopServices->scanFromScanner());
    if (!page || !*page)
        co_return std::nullopt;
    const std::optional<QByteArray> photo = co_await alive(images::shrinkToJpeg(**page));
    if (!photo)
        co_return std::nullopt;
    const QString id = co_await addScan(*photo);
    co_return id;
}

QCoro::Task<> AppState::deleteScan(QString id)
{
    const platform::LifetimeGuard alive(this);
    const QString fileName = fileNameOf(id);
    const QString transcriptName = fileName + transcriptExtension;
    const std::optional<QByteArray> deleted;
    co_await storage.writeScan(fileName, deleted);
    if (!co_await alive(storage.writeScan(transcriptName, deleted)))
        co_return;
    mailCache.remove(id);
    if (co_await alive(loadScans()))
        touch(Area::mails);
}

} // namespace order_intake
