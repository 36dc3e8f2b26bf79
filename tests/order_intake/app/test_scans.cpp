#include "order_intake/app/desktop_services.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/shared_item.h"
#include "order_intake/app/state.h"
#include "order_intake/mail/attachments.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::failureOf;
using test_support::syncAwait;

namespace {

const QString notFound = u"Η σάρωση δεν βρέθηκε."_s;
const QString aiOff = u"Η ανάγνωση φωτογραφιών με AI δεν είναι ενεργή (Ρυθμίσεις → AI)."_s;

QByteArray jpegBytes(int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

QByteArray jsonBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A desktop whose scanner gives the page it holds, or nothing (cancelled).
class FakeScannerDesktop final : public DesktopServices
{
public:
    std::optional<QByteArray> page;

    QCoro::Task<std::optional<QByteArray>> scanFromScanner() override { co_return page; }
};

StatItem statItem(const QString &code, const QString &name, const QString &qty, const QString &unit, double pieces)
{
    return {code, name, qty, unit, pieces};
}

OrderStat statOf(const QDateTime &time, const QString &customer, const QString &code, QList<StatItem> items)
{
    OrderStat stat;
    stat.id = u"m-"_s + time.toString(Qt::ISODate);
    stat.time = time;
    stat.customer = customer;
    stat.customerCode = code;
    stat.via = u"export"_s;
    stat.items = std::move(items);
    stat.lines = int(stat.items.size());
    return stat;
}

} // namespace

class ScansTest : public OrderStateTest
{
    Q_OBJECT

private:
    QStringList m_transcribed; // file names handed to the transcription hook

    QString scanDir() const { return *m_state->storage.scanDir(); }

    void putScan(const QString &name, const QByteArray &bytes,
                 const QDateTime &modified = QDateTime::currentDateTime())
    {
        QVERIFY(QDir().mkpath(scanDir()));
        QFile file(scanDir() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    QByteArray scanBytes(const QString &id) const
    {
        QFile file(scanDir() + u'/' + id.mid(5));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList scanFiles() const
    {
        return QDir(scanDir()).entryList(QDir::Files, QDir::Name);
    }

    const MailHeader *listed(const QString &id) const
    {
        for (const MailHeader &header : m_state->scans) {
            if (header.id == id)
                return &header;
        }
        return nullptr;
    }

    // Transcribes every picture into the lines, counting the calls.
    void transcribeAs(const QString &customer, const QStringList &lines)
    {
        m_state->settings.aiOcr = true;
        ocrHook() = [this, customer, lines](QByteArray, QString fileName) -> QCoro::Task<Transcription> {
            m_transcribed.append(fileName);
            co_return Transcription{customer, lines};
        };
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        startState();
        m_transcribed.clear();
    }

    void cleanup() { ocrHook() = nullptr; }

    void listsEachKindWithItsTitleAndLabel_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("attachments");

        QTest::newRow("text") << u"20251203_101500.msg"_s << QByteArray("2 κιβ") << u"💬 Μήνυμα"_s
                              << u"Κείμενο από Viber, WhatsApp κ.λπ."_s << false;
        QTest::newRow("voice") << u"20251203_101500.voice"_s << QByteArray("Αλφα\n2 νερά") << u"🎤 Φωνητική"_s
                               << u"Φωνητική παραγγελία"_s << false;
        QTest::newRow("pdf") << u"20251203_101500.pdf"_s << QByteArray("%PDF-1.4") << u"📷 Φωτογραφία"_s
                             << u"Σαρωμένο PDF"_s << true;
        QTest::newRow("photo") << u"20251203_101500.jpg"_s << jpegBytes() << u"📷 Φωτογραφία"_s
                               << u"Φωτογραφία παραγγελίας"_s << true;
        QTest::newRow("repeat")
            << u"20251203_101500.repeat"_s
            << jsonBytes({{u"c"_s, u"Μάρκετ Αλφα"_s}, {u"cc"_s, u"1024"_s}, {u"from"_s, u"2025-11-28T09:30:00"_s}})
            << u"Μάρκετ Αλφα"_s << u"↻ Ξανά η παραγγελία της 28/11"_s << false;
        QTest::newRow("repeat without customer or date")
            << u"20251203_101501.repeat"_s << jsonBytes({{u"c"_s, u""_s}, {u"from"_s, u"χθες"_s}})
            << u"Ξανά την προηγούμενη"_s << u"Ξανά η προηγούμενη παραγγελία"_s << false;
        QTest::newRow("repeat with a number as customer")
            << u"20251203_101502.repeat"_s << jsonBytes({{u"c"_s, 42}}) << u"42"_s
            << u"Ξανά η προηγούμενη παραγγελία"_s << false;
        QTest::newRow("transferred")
            << u"suite_abc.repeat"_s
            << jsonBytes({{u"c"_s, u"Καφέ Μπλε"_s}, {u"suite"_s, true}, {u"rows"_s, QJsonArray()}})
            << u"Καφέ Μπλε"_s << u"Corvana Tessaro - Νέα παραγγελία"_s << false;
        QTest::newRow("transferred in name only")
            << u"suite_def.repeat"_s << jsonBytes({{u"suite"_s, u"true"_s}}) << u"Ξανά την προηγούμενη"_s
            << u"Ξανά η προηγούμενη παραγγελία"_s << false;
        QTest::newRow("undecodable repeat") << u"20251203_101503.repeat"_s << QByteArray("{not json")
                                            << u"Ξανά την προηγούμενη"_s << u"Ξανά η προηγούμενη παραγγελία"_s
                                            << false;
    }

    void listsEachKindWithItsTitleAndLabel()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        const QDateTime modified(QDate::currentDate().addDays(-1), QTime(10, 15, 42));
        putScan(fileName, content, modified);

        syncAwait(m_state->loadScans());

        QCOMPARE(m_state->scans.size(), 1);
        const MailHeader &header = m_state->scans.constFirst();
        QCOMPARE(header.id, u"scan:"_s + fileName);
        QCOMPARE(header.from, QString());
        QTEST(header.name, "name");
        QTEST(header.subject, "subject");
        QTEST(header.hasAttachments, "attachments");
        QCOMPARE(header.date, QDateTime(modified.date(), QTime(10, 15)));
    }

    void listsOnlyRecentScansWithoutTranscriptions()
    {
        const QDateTime now = QDateTime::currentDateTime();
        putScan(u"old.msg"_s, "a", now.addDays(-3).addSecs(-1));
        putScan(u"recent.msg"_s, "b", now.addDays(-3).addSecs(60));
        putScan(u"photo.jpg"_s, jpegBytes(), now);
        putScan(u"photo.jpg.txt"_s, "\n2 νερά", now);

        syncAwait(m_state->loadScans());
        QStringList ids;
        for (const MailHeader &header : m_state->scans)
            ids.append(header.id);
        ids.sort();
        QCOMPARE(ids, (QStringList{u"scan:photo.jpg"_s, u"scan:recent.msg"_s}));
        QVERIFY(QFile::exists(scanDir() + u"/old.msg"_s)); // only not listed

        m_state->settings.days = 5;
        syncAwait(m_state->loadScans());
        QCOMPARE(m_state->scans.size(), 3);
    }

    void readsTextVoiceAndRepeat_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("notes");

        const QByteArray pasted = "Καλημέρα\n\n2 κιβ σιρόπι φράουλα\r\n  12 νερό  \n";
        QTest::newRow("text") << u"a.msg"_s << pasted << QString() << QString()
                              << u"Κείμενο από Viber, WhatsApp κ.λπ."_s << QString::fromUtf8(pasted)
                              << QStringList{u"Καλημέρα"_s, u"2 κιβ σιρόπι φράουλα"_s, u"12 νερό"_s}
                              << QStringList();
        QTest::newRow("text with a broken byte")
            << u"b.msg"_s << QByteArray("2 \xff νερά") << QString() << QString()
            << u"Κείμενο από Viber, WhatsApp κ.λπ."_s << u"2 \uFFFD νερά"_s << QStringList{u"2 \uFFFD νερά"_s}
            << QStringList();
        QTest::newRow("voice") << u"c.voice"_s << QByteArray("Μάρκετ Αλφα\n2 κιβ σιρόπι\n\n  \n3 νερά")
                               << QString() << u"Μάρκετ Αλφα"_s << u"Φωνητική παραγγελία"_s
                               << u"2 κιβ σιρόπι\n3 νερά"_s << QStringList{u"2 κιβ σιρόπι"_s, u"3 νερά"_s}
                               << QStringList();
        QTest::newRow("empty voice") << u"d.voice"_s << QByteArray() << QString() << QString()
                                     << u"Φωνητική παραγγελία"_s << QString() << QStringList() << QStringList();

        const QJsonArray rows{QJsonArray{u"A12"_s, u"Μπίρα 330"_s, u"2"_s, u"ΚΙΒ"_s},
                              QJsonArray{u"A13"_s, u"Μπίρα 500"_s, u"3"_s},
                              QJsonArray{u"W300"_s, u"Νερό"_s, 12, u"ΤΕΜ"_s, u"extra"_s}, u"A14"_s};
        QTest::newRow("repeat") << u"e.repeat"_s
                                << jsonBytes({{u"c"_s, u"Μάρκετ Αλφα"_s},
                                              {u"cc"_s, u"1024"_s},
                                              {u"from"_s, u"2025-11-28T09:30:00"_s},
                                              {u"rows"_s, rows}})
                                << QString() << u"Μάρκετ Αλφα"_s << u"Ξανά η παραγγελία της 28/11"_s
                                << u"2 ΚΙΒ  Μπίρα 330  (A12)\n12 ΤΕΜ  Νερό  (W300)"_s
                                << QStringList{u"2 ΚΙΒ  Μπίρα 330  (A12)"_s, u"12 ΤΕΜ  Νερό  (W300)"_s}
                                << QStringList();
        QTest::newRow("repeat without date") << u"f.repeat"_s << jsonBytes({{u"from"_s, u""_s}}) << QString()
                                             << QString() << u"Ξανά η παραγγελία"_s << QString() << QStringList()
                                             << QStringList();
        QTest::newRow("transferred")
            << u"suite_h1.repeat"_s
            << jsonBytes({{u"c"_s, u"Καφέ Μπλε"_s},
                          {u"cc"_s, u"C-9"_s},
                          {u"rows"_s, QJsonArray()},
                          {u"suite"_s, true},
                          {u"suite_contact"_s,
                           QJsonObject{{u"address"_s, u"Ερμού 1"_s}, {u"phone"_s, u""_s}, {u"email"_s, u"a@b.gr"_s}}}})
            << u"a@b.gr"_s << u"Καφέ Μπλε"_s << u"Corvana Tessaro"_s << u"Διεύθυνση: Ερμού 1\nEmail: a@b.gr"_s
            << QStringList() << QStringList{u"Διεύθυνση: Ερμού 1"_s, u"Email: a@b.gr"_s};
    }

    void readsTextVoiceAndRepeat()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        putScan(fileName, content);

        const MailRead mail = syncAwait(m_state->readMail(u"scan:"_s + fileName));

        QTEST(mail.from, "from");
        QTEST(mail.name, "name");
        QTEST(mail.subject, "subject");
        QTEST(mail.content, "text");
        QTEST(mail.lines, "lines");
        QTEST(mail.notes, "notes");
        QVERIFY(m_state->mailCache.contains(u"scan:"_s + fileName));
    }

    void longTextIsCut()
    {
        QStringList lines;
        for (int i = 0; i < 450; ++i)
            lines.append(u"%1 νερά"_s.arg(i + 1));
        putScan(u"long.msg"_s, lines.join(u'\n').toUtf8());
        const MailRead mail = syncAwait(m_state->readMail(u"scan:long.msg"_s));
        QCOMPARE(mail.lines.size(), 400);
        QCOMPARE(mail.notes.size(), 1);
    }

    void missingAndBrokenScansFailToOpen()
    {
        QCOMPARE(failureOf(m_state->readMail(u"scan:gone.msg"_s)), notFound);
        QCOMPARE(failureOf(m_state->readMail(u"scan:gone.jpg"_s)), notFound);
        putScan(u"broken.repeat"_s, "[1, 2]");
        QVERIFY(failureOf(m_state->readMail(u"scan:broken.repeat"_s)) != u"(no failure)"_s);
        QVERIFY(m_state->mailCache.isEmpty());
    }

    void photoIsTranscribedOnceAndCached()
    {
        putScan(u"p.jpg"_s, jpegBytes());
        QCOMPARE(failureOf(m_state->readMail(u"scan:p.jpg"_s)), aiOff);
        QVERIFY(!QFile::exists(scanDir() + u"/p.jpg.txt"_s));

        transcribeAs(u"Μάρκετ Αλφα"_s, {u"2 κιβ σιρόπι"_s, u"3 νερά"_s});
        const MailRead mail = syncAwait(m_state->readMail(u"scan:p.jpg"_s));
        QCOMPARE(mail.name, u"Μάρκετ Αλφα"_s);
        QCOMPARE(mail.subject, u"Φωτογραφία παραγγελίας"_s);
        QCOMPARE(mail.lines, (QStringList{u"2 κιβ σιρόπι"_s, u"3 νερά"_s}));
        QCOMPARE(mail.content, u"2 κιβ σιρόπι\n3 νερά"_s);
        QVERIFY(mail.notes.isEmpty());
        QCOMPARE(scanBytes(u"scan:p.jpg.txt"_s), u"Μάρκετ Αλφα\n2 κιβ σιρόπι\n3 νερά"_s.toUtf8());

        // Without the read cache and with AI off, the kept transcription is read.
        m_state->mailCache.clear();
        m_state->settings.aiOcr = false;
        const MailRead again = syncAwait(m_state->readMail(u"scan:p.jpg"_s));
        QCOMPARE(again.lines, mail.lines);
        QCOMPARE(m_transcribed, QStringList{u"p.jpg"_s});
    }

    void pdfWithoutLinesIsCachedWithANote()
    {
        putScan(u"d.pdf"_s, "%PDF-1.4");
        transcribeAs(QString(), {});
        const MailRead mail = syncAwait(m_state->readMail(u"scan:d.pdf"_s));
        QCOMPARE(mail.subject, u"Σαρωμένο PDF"_s);
        QCOMPARE(mail.name, QString());
        QVERIFY(mail.lines.isEmpty());
        QCOMPARE(mail.notes, QStringList{u"Το AI δεν βρήκε γραμμές παραγγελίας στην εικόνα."_s});
        QCOMPARE(scanBytes(u"scan:d.pdf.txt"_s), QByteArray());
        QVERIFY(QFile::exists(scanDir() + u"/d.pdf.txt"_s));

        m_state->mailCache.clear();
        syncAwait(m_state->readMail(u"scan:d.pdf"_s));
        QCOMPARE(m_transcribed, QStringList{u"d.pdf"_s});
    }

    void failedTranscriptionIsNotCached()
    {
        putScan(u"p.jpg"_s, jpegBytes());
        m_state->settings.aiOcr = true;
        ocrHook() = [](QByteArray, QString) -> QCoro::Task<Transcription> {
            throw platform::AppError(u"Η υπηρεσία AI άργησε πολύ να απαντήσει."_s);
            co_return Transcription();
        };
        QCOMPARE(failureOf(m_state->readMail(u"scan:p.jpg"_s)), u"Η υπηρεσία AI άργησε πολύ να απαντήσει."_s);
        QVERIFY(!QFile::exists(scanDir() + u"/p.jpg.txt"_s));
        QVERIFY(m_state->mailCache.isEmpty());
    }

    void addsEachKindAndLists()
    {
        QSignalSpy changed(m_state.get(), &AppState::changed);
        const QString text = syncAwait(m_state->addText(u"  2 κιβ σιρόπι \n"_s));
        const QString pdf = syncAwait(m_state->addScan("%PDF-1.4 x", true));
        const QByteArray jpeg = jpegBytes();
        const QString photo = syncAwait(m_state->addScan(jpeg));
        const QString voice = syncAwait(m_state->addVoice(u"Μάρκετ Αλφα"_s, {u"2 κιβ σιρόπι"_s, u"3 νερά"_s}));

        const QString stamp = u"^scan:\\d{8}_\\d{6}(_\\d+)?"_s;
        QVERIFY(QRegularExpression(stamp + u"\\.msg$"_s).match(text).hasMatch());
        QVERIFY(QRegularExpression(stamp + u"\\.pdf$"_s).match(pdf).hasMatch());
        QVERIFY(QRegularExpression(stamp + u"\\.jpg$"_s).match(photo).hasMatch());
        QVERIFY(QRegularExpression(stamp + u"\\.voice$"_s).match(voice).hasMatch());
        QCOMPARE(scanBytes(text), u"  2 κιβ σιρόπι \n"_s.toUtf8());
        QCOMPARE(scanBytes(pdf), QByteArray("%PDF-1.4 x"));
        QCOMPARE(scanBytes(photo), jpeg);
        QCOMPARE(scanBytes(voice), u"Μάρκετ Αλφα\n2 κιβ σιρόπι\n3 νερά"_s.toUtf8());
        QCOMPARE(changed.size(), 4);
        QCOMPARE(m_state->scans.size(), 4);
        QVERIFY(listed(voice) && listed(text) && listed(pdf) && listed(photo));

        const MailRead dictated = syncAwait(m_state->readMail(voice));
        QCOMPARE(dictated.name, u"Μάρκετ Αλφα"_s);
        QCOMPARE(dictated.lines, (QStringList{u"2 κιβ σιρόπι"_s, u"3 νερά"_s}));
    }

    void itemsOfTheSameSecondKeepTheirOwnFiles()
    {
        // Whatever second the adds fall in, its plain name and the next one's are taken.
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 3; ++second) {
            const QString base = now.addSecs(second).toString(u"yyyyMMdd_HHmmss"_s);
            putScan(base + u".msg"_s, "earlier");
            putScan(base + u"_2.msg"_s, "earlier");
            putScan(base + u".jpg.txt"_s, "\nleft behind");
        }
        const QString first = syncAwait(m_state->addText(u"πρώτο"_s));
        const QString second = syncAwait(m_state->addText(u"δεύτερο"_s));
        const QString photo = syncAwait(m_state->addScan(jpegBytes()));

        QVERIFY(first != second);
        QCOMPARE(scanBytes(first), u"πρώτο"_s.toUtf8());
        QCOMPARE(scanBytes(second), u"δεύτερο"_s.toUtf8());
        QVERIFY(first.endsWith(u"_3.msg"_s) || second.endsWith(u"_3.msg"_s));
        // A transcription left behind does not make the new photo read as transcribed.
        QVERIFY(photo.endsWith(u"_2.jpg"_s));
        QCOMPARE(failureOf(m_state->readMail(photo)), aiOff);
        for (const QString &name : scanFiles()) {
            if (name.endsWith(u".msg"_s) && !name.contains(u"_3"_s) && !(u"scan:"_s + name == first)
                && !(u"scan:"_s + name == second))
                QCOMPARE(scanBytes(u"scan:"_s + name), QByteArray("earlier"));
        }
    }

    void deletesScansWithTheirTranscriptions()
    {
        transcribeAs(QString(), {u"2 νερά"_s});
        const QString photo = syncAwait(m_state->addScan(jpegBytes()));
        syncAwait(m_state->readMail(photo));
        const QString text = syncAwait(m_state->addText(u"3 νερά"_s));
        QCOMPARE(scanFiles().size(), 3);

        QSignalSpy changed(m_state.get(), &AppState::changed);
        syncAwait(m_state->deleteScan(photo));
        QCOMPARE(scanFiles(), QStringList{text.mid(5)});
        QVERIFY(!m_state->mailCache.contains(photo));
        QVERIFY(!listed(photo) && listed(text));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(failureOf(m_state->readMail(photo)), notFound);

        // Never transcribed, and already gone: no error.
        syncAwait(m_state->deleteScan(text));
        syncAwait(m_state->deleteScan(text));
        QVERIFY(scanFiles().isEmpty());
        QVERIFY(m_state->scans.isEmpty());
    }

    void deletingNeverLeavesTheScanFolder()
    {
        QVERIFY(QDir().mkpath(scanDir()));
        const QString outside = m_root->path() + u"/support/keep.msg"_s;
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        // Reduced to the last segment, which is not in the scan folder.
        syncAwait(m_state->deleteScan(u"scan:../keep.msg"_s));
        QVERIFY(QFile::exists(outside));
    }

    void sharedItemsAreStoredUnderOwnNames()
    {
        const QString shared = m_root->path() + u"/shared"_s;
        QVERIFY(QDir().mkpath(shared + u"/sub"_s));
        const auto put = [&shared](const QString &name, const QByteArray &bytes) {
            QFile file(shared + u'/' + name);
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
            return shared + u'/' + name;
        };
        const QString pdf = put(u"..%2F..%2Fevil;rm -rf.PDF"_s, "%PDF-1.4 shared");
        const QString picture = put(u"CON .png"_s, jpegBytes(3000, 1000));
        const QString video = put(u"clip.mp4"_s, "video");
        const QString document = put(u"order"_s, "%PDF-1.4 typed");

        const QList<SharedItem> items{
            {u"text"_s, u"   \n "_s, QString()},
            {u"video"_s, video, u"video/mp4"_s},
            {u"file"_s, pdf, QString()},
            {u"url"_s, u" https://example.com/order "_s, QString()},
            {u"file"_s, picture, u"image/png"_s},
            {u"file"_s, shared + u"/sub/../order"_s, u"application/pdf"_s},
        };
        const std::optional<QString> first = syncAwait(m_state->addShared(items));

        QVERIFY(first && first->endsWith(u".pdf"_s));
        QCOMPARE(scanBytes(*first), QByteArray("%PDF-1.4 shared"));
        const QStringList files = scanFiles();
        QCOMPARE(files.size(), 4);
        QByteArray storedPicture;
        QStringList texts;
        for (const QString &name : files) {
            QVERIFY2(QRegularExpression(u"^\\d{8}_\\d{6}(_\\d+)?\\.(msg|pdf|jpg)$"_s).match(name).hasMatch(),
                     qPrintable(name));
            if (name.endsWith(u".jpg"_s))
                storedPicture = scanBytes(u"scan:"_s + name);
            if (name.endsWith(u".msg"_s))
                texts.append(QString::fromUtf8(scanBytes(u"scan:"_s + name)));
        }
        QCOMPARE(texts, QStringList{u" https://example.com/order "_s});
        QBuffer buffer(&storedPicture);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(2000, 667));
        // The shared folder is left as it was.
        QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    void sharingNothingUsableStoresNothing()
    {
        const QList<SharedItem> items{{u"text"_s, u"  "_s, QString()}, {u"video"_s, u"/tmp/x.mp4"_s, u"video/mp4"_s}};
        QCOMPARE(syncAwait(m_state->addShared(items)), std::nullopt);
        QCOMPARE(syncAwait(m_state->addShared({})), std::nullopt);
        QVERIFY(scanFiles().isEmpty());
    }

    void aSharedFailureKeepsWhatWasStored()
    {
        const QString notAPicture = m_root->path() + u"/note.jpg"_s;
        QFile file(notAPicture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();

        const QList<SharedItem> unreadable{{u"text"_s, u"πρώτο"_s, QString()},
                                           {u"image"_s, notAPicture, QString()},
                                           {u"text"_s, u"τρίτο"_s, QString()}};
        QCOMPARE(failureOf(m_state->addShared(unreadable)), u"Η εικόνα δεν διαβάζεται."_s);
        QCOMPARE(scanFiles().size(), 1);

        const QList<SharedItem> missing{{u"image"_s, m_root->path() + u"/gone.png"_s, u"image/png"_s}};
        QVERIFY(failureOf(m_state->addShared(missing)) != u"(no failure)"_s);
        QCOMPARE(scanFiles().size(), 1);
    }

    void repeatOrderOpensWithItsRows()
    {
        const QDateTime before(QDate(2025, 11, 20), QTime(8, 0));
        const QDateTime last(QDate(2025, 11, 28), QTime(9, 30, 5));
        const QList<OrderStat> stats{
            statOf(before, u"Μάρκετ Αλφα"_s, u"1024"_s, {statItem(u"K400"_s, u"Κύπελλα"_s, u"1"_s, u"ΤΕΜ"_s, 1)}),
            statOf(last, u"Μάρκετ Αλφα"_s, u"1024"_s,
                   {statItem(u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 12),
                    statItem(u"W300"_s, u"Νερό φυσικό 500ml"_s, QString(), QString(), 12.5)}),
            statOf(last.addDays(1), u"Μάρκετ Αλφα"_s, u"1024"_s, {}),
            statOf(last.addDays(2), u"Καφέ Μπλε Ουρανός"_s, u"2048"_s, {}),
        };
        QVERIFY(QDir().mkpath(*m_state->storage.dataDir()));
        QFile file(*m_state->storage.dataDir() + u'/' + statsFileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(writeStats(stats));
        file.close();

        QCOMPARE(syncAwait(m_state->addRepeat({u"2048"_s, u"Καφέ Μπλε Ουρανός"_s})), std::nullopt);
        QVERIFY(scanFiles().isEmpty());

        const std::optional<QString> id = syncAwait(m_state->addRepeat({u"1024"_s, u"Μάρκετ Αλφα"_s}));
        QVERIFY(id && id->endsWith(u".repeat"_s));
        QCOMPARE(scanBytes(*id),
                 u"{\"c\":\"Μάρκετ Αλφα\",\"cc\":\"1024\",\"from\":\"2025-11-28T09:30:05\",\"rows\":"
                 "[[\"S100\",\"Σιρόπι φράουλα 700ml\",\"2\",\"ΚΙΒ\"],[\"W300\",\"Νερό φυσικό 500ml\",\"12.5\","
                 "\"ΤΕΜ\"]]}"_s.toUtf8());
        const MailHeader *header = listed(*id);
        QVERIFY(header);
        QCOMPARE(header->name, u"Μάρκετ Αλφα"_s);
        QCOMPARE(header->subject, u"↻ Ξανά η παραγγελία της 28/11"_s);

        const std::shared_ptr<Order> order = syncAwait(m_state->open(*header));
        QCOMPARE(order->mail.subject, u"Ξανά η παραγγελία της 28/11"_s);
        QCOMPARE(order->customer, (Customer{u"1024"_s, u"Μάρκετ Αλφα"_s}));
        QVERIFY(order->customerSure);
        QCOMPARE(order->rows.size(), 2);
        const Row &syrup = order->rows.at(0);
        QCOMPARE(syrup.src, u"2 ΚΙΒ  Σιρόπι φράουλα 700ml  (S100)"_s);
        QCOMPARE(syrup.code, u"S100"_s);
        QCOMPARE(syrup.score, 100);
        QCOMPARE(syrup.how, u"επανάληψη"_s);
        QCOMPARE(syrup.boxes, 2.0);
        QCOMPARE(syrup.pieces, 12.0);
        QCOMPARE(syrup.piecesPerBox, 6.0);
        QCOMPARE(order->rows.at(1).src, u"12.5 ΤΕΜ  Νερό φυσικό 500ml  (W300)"_s);
        QCOMPARE(order->rows.at(1).qty, u"12.5"_s);
        QCOMPARE(order->rows.at(1).piecesPerBox, 24.0);
        QCOMPARE(m_source->reads, QStringList());
    }

    void transferredOrderOpensWithItsCustomer()
    {
        putScan(u"suite_h1.repeat"_s,
                jsonBytes({{u"c"_s, u"Καφέ Νέος"_s},
                           {u"cc"_s, u"C-9"_s},
                           {u"rows"_s, QJsonArray()},
                           {u"suite"_s, true},
                           {u"suite_contact"_s, QJsonObject{{u"phone"_s, u"210 1234567"_s}}}}));
        syncAwait(m_state->loadScans());
        const std::shared_ptr<Order> order = syncAwait(m_state->open(*listed(u"scan:suite_h1.repeat"_s)));
        QCOMPARE(order->customer, (Customer{u"C-9"_s, u"Καφέ Νέος"_s}));
        QVERIFY(order->customerSure);
        QVERIFY(order->rows.isEmpty());
        QCOMPARE(order->mail.subject, u"Corvana Tessaro"_s);
        QCOMPARE(order->mail.notes, QStringList{u"Τηλέφωνο: 210 1234567"_s});
    }

    void scannerPagesAreShrunkAndStored()
    {
        QCOMPARE(failureOf(m_state->scanFromScanner()), u"Αυτή η λειτουργία δεν είναι διαθέσιμη σε αυτό το σύστημα."_s);

        auto desktop = std::make_shared<FakeScannerDesktop>();
        AppState::Services services;
        services.secrets = std::make_shared<MemorySecretStore>();
        services.folders = StorageFolders{m_root->path() + u"/prefs2"_s, m_root->path() + u"/support2"_s};
        services.desktop = desktop;
        AppState state(AccountProvider(), QString(), std::move(services));
        syncAwait(state.storage.init());

        QCOMPARE(syncAwait(state.scanFromScanner()), std::nullopt); // cancelled
        desktop->page = jpegBytes(2400, 3000);
        const std::optional<QString> id = syncAwait(state.scanFromScanner());
        QVERIFY(id && id->endsWith(u".jpg"_s));
        QFile file(*state.storage.scanDir() + u'/' + id->mid(5));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QImageReader reader(&file);
        QCOMPARE(reader.size(), QSize(1600, 2000));
        QCOMPARE(state.scans.size(), 1);
    }
};

TESSARO_TEST_GUILESS_MAIN(ScansTest)
#include "test_scans.moc"
