#include "prospecting/core/links.h"
#include "prospecting/widgets/external_link.h"
#include "prospecting/widgets/system_open.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;
using test_support::syncAwait;

// Which outside addresses open, and the question before those not trusted.
class ExternalLinkTest : public QObject
{
    Q_OBJECT

private:
    QList<QUrl> m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        prospecting::setSystemOpener([this](const QUrl &address) {
            m_opened.append(address);
            return true;
        });
    }

    void init() { m_opened.clear(); }

    void trust_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("google") << u"https://www.google.com/maps?q=x"_s << true;
        QTest::newRow("google itself") << u"https://google.com"_s << true;
        QTest::newRow("greek google") << u"https://maps.google.gr/x"_s << true;
        QTest::newRow("capitals") << u"https://WWW.OpenStreetMap.ORG/"_s << true;
        QTest::newRow("registry") << u"https://publicity.businessportal.gr/company/1"_s << true;
        QTest::newRow("commission") << u"https://competition-cases.ec.europa.eu/search"_s << true;
        QTest::newRow("maker") << u"https://www.corvana.invalid/privacy"_s << true;
        QTest::newRow("same ending without dot") << u"https://notgoogle.com"_s << false;
        QTest::newRow("trusted name inside") << u"https://google.com.evil.example"_s << false;
        QTest::newRow("plain http") << u"http://www.google.com"_s << false;
        QTest::newRow("other site") << u"https://shop.example.com"_s << false;
        QTest::newRow("mail") << u"mailto:info@example.gr"_s << true;
        QTest::newRow("telephone") << u"tel:+302101234567"_s << true;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("no host") << u"https:///path"_s << false;
    }

    void trust()
    {
        QFETCH(QString, address);
        QFETCH(bool, trusted);
        QCOMPARE(prospecting::isTrustedLink(QUrl(address)), trusted);
    }

    void opening_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("opened");
        QTest::newRow("trusted") << u"https://www.google.com/maps"_s << false << false << true;
        QTest::newRow("telephone") << u"tel:+302101234567"_s << false << false << true;
        QTest::newRow("untrusted, confirmed") << u"https://shop.example.com/path?q=1"_s << true << true << true;
        QTest::newRow("untrusted, cancelled") << u"https://shop.example.com/"_s << true << false << false;
        QTest::newRow("plain http on a trusted host") << u"http://www.google.com/"_s << true << true << true;
        QTest::newRow("script") << u"javascript:alert(1)"_s << false << true << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false << true << false;
        QTest::newRow("other scheme") << u"ms-settings:privacy"_s << false << true << false;
    }

    void opening()
    {
        QFETCH(QString, address);
        QFETCH(bool, asks);
        QFETCH(bool, confirm);
        QFETCH(bool, opened);
        QWidget screen;
        auto task = prospecting::openExternalLink(&screen, QUrl(address));
        auto *dialog = screen.findChild<prospecting::ExternalLinkDialog *>();
        QCOMPARE(dialog != nullptr, asks);
        if (dialog) {
            QCOMPARE(dialog->findChild<QLabel *>(u"externalLinkHost"_s)->text(), QUrl(address).host());
            dialog->findChild<QPushButton *>(confirm ? u"externalLinkOpen"_s : u"externalLinkCancel"_s)->click();
        }
        QCOMPARE(syncAwait(std::move(task)), opened);
        QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
    }

    void closingTheQuestionIsNo()
    {
        QWidget screen;
        auto task = prospecting::openExternalLink(&screen, QUrl(u"https://shop.example.com"_s));
        screen.findChild<prospecting::ExternalLinkDialog *>()->close();
        QVERIFY(!syncAwait(std::move(task)));
        QVERIFY(m_opened.isEmpty());
    }
};

TESSARO_TEST_MAIN(ExternalLinkTest)
#include "test_external_link.moc"
