#include "order_intake/mail/model.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

// A scripted source that writes every call into a shared log.
class FakeSource : public MailSource
{
public:
    FakeSource(QString label, std::shared_ptr<QStringList> log)
        : m_label(std::move(label))
        , m_log(std::move(log))
    {
    }

    QList<MailHeader> headers;
    QString failure; // list fails with this text when set

    QCoro::Task<QList<MailHeader>> list(int days) override
    {
        m_log->append(m_label + u" list "_s + QString::number(days));
        if (!failure.isEmpty())
            throw platform::AppError(failure);
        co_return headers;
    }

    QCoro::Task<MailRead> read(QString id) override
    {
        m_log->append(m_label + u" read "_s + id);
        MailRead read;
        read.subject = m_label;
        co_return read;
    }

    QCoro::Task<> markOpened(QString id) override
    {
        m_log->append(m_label + u" opened "_s + id);
        co_return;
    }

    QCoro::Task<> sendOrder(QString to, QString, QString, QString, QByteArray) override
    {
        m_log->append(m_label + u" send "_s + to);
        co_return;
    }

    QCoro::Task<> close() override
    {
        m_log->append(m_label + u" close"_s);
        co_return;
    }

    QString label() const override { return m_label; }

private:
    QString m_label;
    std::shared_ptr<QStringList> m_log;
};

MailHeader header(const QString &id, const QDateTime &date)
{
    return MailHeader{id, u"a@x.gr"_s, u"A"_s, u"s"_s, date, false};
}

const QDateTime day = QDateTime(QDate(2025, 6, 3), QTime(10, 0));

// The main box, a second box and the relay; the test keeps raw pointers.
struct Accounts
{
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    FakeSource *main = nullptr;
    FakeSource *second = nullptr;
    FakeSource *relay = nullptr;
    std::unique_ptr<MultiSource> multi;

    Accounts()
    {
        auto mainSource = std::make_unique<FakeSource>(u"me@x.gr · INBOX"_s, log);
        auto secondSource = std::make_unique<FakeSource>(u"two@x.gr · INBOX"_s, log);
        auto relaySource = std::make_unique<FakeSource>(u"Viber / WhatsApp"_s, log);
        main = mainSource.get();
        second = secondSource.get();
        relay = relaySource.get();
        std::vector<MultiSource::Extra> extras;
        extras.push_back({u"2:"_s, std::move(secondSource)});
        extras.push_back({u"m:"_s, std::move(relaySource)});
        multi = std::make_unique<MultiSource>(std::move(mainSource), std::move(extras));
    }
};

QString failureText(QCoro::Task<QList<MailHeader>> task)
{
    try {
        test_support::syncAwait(std::move(task));
    } catch (const platform::AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class ModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noMailSource()
    {
        NoMailSource none;
        QVERIFY(test_support::syncAwait(none.list(7)).isEmpty());
        QCOMPARE(none.label(), u"Χωρίς λογαριασμό email"_s);
        QVERIFY(none.errors().isEmpty());
        test_support::syncAwait(none.markOpened(u"1"_s));
        test_support::syncAwait(none.close());
        try {
            test_support::syncAwait(none.read(u"1"_s));
            QFAIL("read succeeded");
        } catch (const platform::AppError &e) {
            QCOMPARE(e.message(), u"Δεν έχει οριστεί λογαριασμός email."_s);
        }
        try {
            test_support::syncAwait(none.sendOrder(u"to@x.gr"_s, u"s"_s, u"b"_s, u"o.xlsx"_s, "PK"));
            QFAIL("sendOrder succeeded");
        } catch (const UnsupportedOperationError &e) {
            QCOMPARE(e.message(), u"Αυτός ο λογαριασμός δεν στέλνει απευθείας."_s);
        }
    }

    void listMergesNewestFirstWithPrefixes()
    {
        Accounts accounts;
        accounts.main->headers = {header(u"10"_s, day), header(u"11"_s, day.addSecs(3600))};
        accounts.relay->headers = {header(u"abc"_s, day.addSecs(1800))};
        accounts.second->failure = u"Exception: Ο διακομιστής δεν απαντά."_s;

        const QList<MailHeader> listed = test_support::syncAwait(accounts.multi->list(3));
        QStringList ids;
        for (const MailHeader &h : listed)
            ids.append(h.id);
        QCOMPARE(ids, (QStringList{u"11"_s, u"m:abc"_s, u"10"_s}));
        QCOMPARE(accounts.multi->errors(), QStringList{u"two@x.gr · INBOX: Ο διακομιστής δεν απαντά."_s});
        // One after the other, each with the same days.
        QCOMPARE(*accounts.log, (QStringList{u"me@x.gr · INBOX list 3"_s, u"two@x.gr · INBOX list 3"_s,
                                             u"Viber / WhatsApp list 3"_s}));
    }

    void everySourceFailing()
    {
        Accounts accounts;
        accounts.relay->failure = u"Λάθος κλειδί."_s;
        test_support::syncAwait(accounts.multi->list(1));
        const QStringList earlier = accounts.multi->errors();
        QCOMPARE(earlier, QStringList{u"Viber / WhatsApp: Λάθος κλειδί."_s});

        accounts.main->failure = u"Ο διακομιστής δεν δέχτηκε το email/κωδικό."_s;
        accounts.second->failure = u"Δεν βρέθηκε ο φάκελος «X»."_s;
        QCOMPARE(failureText(accounts.multi->list(1)), u"Ο διακομιστής δεν δέχτηκε το email/κωδικό."_s);
        QCOMPARE(accounts.multi->errors(), earlier);

        accounts.relay->failure.clear();
        test_support::syncAwait(accounts.multi->list(1));
        QCOMPARE(accounts.multi->errors(),
                 (QStringList{u"me@x.gr · INBOX: Ο διακομιστής δεν δέχτηκε το email/κωδικό."_s,
                              u"two@x.gr · INBOX: Δεν βρέθηκε ο φάκελος «X»."_s}));
    }

    void routing_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("logged");
        QTest::newRow("second mailbox") << u"2:4711"_s << u"two@x.gr · INBOX read 4711"_s;
        QTest::newRow("relay") << u"m:abc"_s << u"Viber / WhatsApp read abc"_s;
        QTest::newRow("main") << u"4711"_s << u"me@x.gr · INBOX read 4711"_s;
    }

    void routing()
    {
        QFETCH(QString, id);
        QFETCH(QString, logged);
        Accounts accounts;
        test_support::syncAwait(accounts.multi->read(id));
        test_support::syncAwait(accounts.multi->markOpened(id));
        QCOMPARE(*accounts.log, (QStringList{logged, QString(logged).replace(u" read "_s, u" opened "_s)}));
    }

    void sendLabelClose()
    {
        Accounts accounts;
        test_support::syncAwait(accounts.multi->sendOrder(u"office@x.gr"_s, u"s"_s, u"b"_s, u"o.xlsx"_s, "PK"));
        test_support::syncAwait(accounts.multi->close());
        QCOMPARE(*accounts.log, (QStringList{u"me@x.gr · INBOX send office@x.gr"_s, u"me@x.gr · INBOX close"_s,
                                             u"two@x.gr · INBOX close"_s, u"Viber / WhatsApp close"_s}));
        QCOMPARE(accounts.multi->label(), u"me@x.gr · INBOX  +  two@x.gr · INBOX  +  Viber / WhatsApp"_s);
    }

    void sendThroughAMainThatCannotSend()
    {
        std::vector<MultiSource::Extra> extras;
        extras.push_back({u"2:"_s, std::make_unique<FakeSource>(u"two"_s, std::make_shared<QStringList>())});
        MultiSource multi(std::make_unique<NoMailSource>(), std::move(extras));
        QVERIFY_THROWS_EXCEPTION(UnsupportedOperationError,
                                 test_support::syncAwait(multi.sendOrder(u"a"_s, u"b"_s, u"c"_s, u"d"_s, {})));
    }

    void minuteOfReceipt_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("received");
        const QDateTime june(QDate(2025, 6, 3), QTime(10, 41, 59, 500), QTimeZone::utc());
        QTest::newRow("UTC") << QByteArray("UTC") << june;
        QTest::newRow("half an hour off the hour") << QByteArray("Asia/Kolkata") << june;
        QTest::newRow("seconds off UTC (1935)")
            << QByteArray("Europe/Amsterdam") << QDateTime(QDate(1935, 6, 3), QTime(10, 41, 59, 500), QTimeZone::utc());
    }

    void minuteOfReceipt()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, received);
        const QByteArray previousZone = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", previousZone);
            tzset();
        });
        qputenv("TZ", zone);
        tzset();
        const QDateTime listed = MailHeader::minuteOf(received);
        QCOMPARE(listed.timeSpec(), Qt::LocalTime);
        QCOMPARE(listed.time().second(), 0);
        QCOMPARE(listed.time().msec(), 0);
        const QDateTime local = received.toLocalTime();
        QCOMPARE(listed, QDateTime(local.date(), QTime(local.time().hour(), local.time().minute())));
    }

    void signInStep()
    {
        ObservableText &step = msSignInStep();
        QCOMPARE(&step, &msSignInStep());
        QSignalSpy spy(&step, &ObservableText::changed);
        step.setValue(u"Στοιχεία λογαριασμού…"_s);
        step.setValue(u"Στοιχεία λογαριασμού…"_s);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(step.value(), u"Στοιχεία λογαριασμού…"_s);
        step.setValue(QString());
        QCOMPARE(spy.size(), 2);
    }
};

TESSARO_TEST_GUILESS_MAIN(ModelTest)
#include "test_model.moc"
