#include "prospecting/core/app_cache.h"
#include "prospecting/core/app_config.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/core/app_settings.h"
#include "prospecting/core/preferences.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using prospecting::AppLang;
using prospecting::AppPalette;
using prospecting::AppSettings;
namespace AppCache = prospecting::AppCache;
namespace AppConfig = prospecting::AppConfig;
namespace Preferences = prospecting::Preferences;

// Settings, cache and configuration of the prospecting application over its
// preference files (in the test's own folder).
class AppSettingsTest : public QObject
{
    Q_OBJECT

private:
    QString m_folder;

    static QString storedText(const QString &key)
    {
        return Preferences::read(key).value_or(QJsonValue(u"(none)"_s)).toVariant().toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/prospira"_s;
        AppCache::init();
    }

    void init()
    {
        QDir(m_folder).removeRecursively();
        AppSettings::instance().load();
    }

    void defaults()
    {
        const AppSettings &settings = AppSettings::instance();
        QCOMPARE(settings.palette(), AppPalette::ocean);
        QCOMPARE(settings.light(), false);
        QCOMPARE(settings.lang(), AppLang::el);
        QCOMPARE(settings.cardWidth(), 440.0);
        QCOMPARE(prospecting::I18n::lang(), AppLang::el);
    }

    void storedValuesAreRead_data()
    {
        QTest::addColumn<QJsonValue>("palette");
        QTest::addColumn<QJsonValue>("lang");
        QTest::addColumn<QJsonValue>("width");
        QTest::addColumn<AppPalette>("expectedPalette");
        QTest::addColumn<AppLang>("expectedLang");
        QTest::addColumn<double>("expectedWidth");
        QTest::newRow("as stored") << QJsonValue(u"sunset"_s) << QJsonValue(u"en"_s) << QJsonValue(600.5)
                                   << AppPalette::sunset << AppLang::en << 600.5;
        QTest::newRow("narrow") << QJsonValue(u"blue"_s) << QJsonValue(u"el"_s) << QJsonValue(100) << AppPalette::blue
                                << AppLang::el << 380.0;
        QTest::newRow("wide") << QJsonValue(u"indigo"_s) << QJsonValue(u"en"_s) << QJsonValue(5000)
                              << AppPalette::indigo << AppLang::en << 2000.0;
        QTest::newRow("unknown names") << QJsonValue(u"rainbow"_s) << QJsonValue(u"de"_s) << QJsonValue(u"wide"_s)
                                       << AppPalette::ocean << AppLang::el << 440.0;
    }

    void storedValuesAreRead()
    {
        QFETCH(QJsonValue, palette);
        QFETCH(QJsonValue, lang);
        QFETCH(QJsonValue, width);
        Preferences::write(u"palette"_s, palette);
        Preferences::write(u"lang"_s, lang);
        Preferences::write(u"card_width"_s, width);
        Preferences::write(u"light"_s, true);
        AppSettings &settings = AppSettings::instance();
        QSignalSpy changed(&settings, &AppSettings::changed);
        const int count = settings.changeCount();
        settings.load();
        QTEST(settings.palette(), "expectedPalette");
        QTEST(settings.lang(), "expectedLang");
        QTEST(settings.cardWidth(), "expectedWidth");
        QCOMPARE(settings.light(), true);
        QTEST(prospecting::I18n::lang(), "expectedLang");
        // The colours follow what was read.
        QTEST(settings.colours().palette(), "expectedPalette");
        QVERIFY(settings.colours().light());
        // Loading neither notifies nor counts as a change.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settings.changeCount(), count);
    }

    void updateWritesAllThree()
    {
        AppSettings &settings = AppSettings::instance();
        settings.update(AppLang::en, std::nullopt, AppPalette::indigo);
        QSignalSpy changed(&settings, &AppSettings::changed);
        const int count = settings.changeCount();
        QDir(m_folder).removeRecursively();
        settings.update(std::nullopt, true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(settings.changeCount(), count + 1);
        QCOMPARE(settings.lang(), AppLang::en);
        QCOMPARE(settings.palette(), AppPalette::indigo);
        QCOMPARE(storedText(u"light"_s), u"true"_s);
        QCOMPARE(storedText(u"palette"_s), u"indigo"_s);
        QCOMPARE(storedText(u"lang"_s), u"en"_s);
        QCOMPARE(prospecting::I18n::lang(), AppLang::en);
        QCOMPARE(settings.colours().palette(), AppPalette::indigo);
        QVERIFY(settings.colours().light());
        QCOMPARE(settings.colours().accent().rgba(), 0xFF4F46E5u);
        settings.update(AppLang::el);
    }

    void cardWidthIsKeptAsGiven()
    {
        AppSettings &settings = AppSettings::instance();
        QSignalSpy changed(&settings, &AppSettings::changed);
        const int count = settings.changeCount();
        settings.saveCardWidth(300);
        QCOMPARE(settings.cardWidth(), 300.0);
        QCOMPARE(Preferences::read(u"card_width"_s)->toDouble(), 300.0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(settings.changeCount(), count);
        // The next start clamps it.
        settings.load();
        QCOMPARE(settings.cardWidth(), 380.0);
    }

    void cacheRoundTrips()
    {
        QCOMPARE(AppCache::readJson(u"areas"_s), QJsonValue());
        const QJsonArray areas{QJsonObject{{u"id"_s, u"a1"_s}, {u"name"_s, u"Αθήνα"_s}}};
        AppCache::writeJson(u"areas"_s, areas);
        QCOMPARE(AppCache::readJson(u"areas"_s), QJsonValue(areas));
        prospecting::Preferences::store()->setValue(u"cache.broken"_s, u"{not json"_s);
        QCOMPARE(AppCache::readJson(u"broken"_s), QJsonValue());
    }

    void lastView_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("found");
        QTest::newRow("integers and an empty location") << uR"({"lat":38,"lng":23.7,"zoom":12,"loc":""})"_s << true;
        QTest::newRow("null location") << uR"({"lat":38,"lng":23.7,"zoom":12,"loc":null})"_s << false;
        QTest::newRow("text number") << uR"({"lat":"38","lng":23.7,"zoom":12,"loc":"/?c=1"})"_s << false;
        QTest::newRow("missing zoom") << uR"({"lat":38,"lng":23.7,"loc":"/?c=1"})"_s << false;
        QTest::newRow("not an object") << u"[38,23.7]"_s << false;
    }

    void lastView()
    {
        QFETCH(QString, stored);
        QFETCH(bool, found);
        Preferences::store()->setValue(u"cache.view.u1"_s, stored);
        const auto view = AppCache::lastView(u"u1"_s);
        QCOMPARE(view.has_value(), found);
        if (found) {
            QCOMPARE(view->lat, 38.0);
            QCOMPARE(view->lng, 23.7);
            QCOMPARE(view->zoom, 12.0);
            QCOMPARE(view->location, QString());
        }
    }

    void saveView()
    {
        AppCache::saveView(u"u1"_s, u"/?cat=5&sel=b1"_s, 37.98, 23.72, 13.5);
        QCOMPARE(Preferences::store()->value(u"cache.view.u1"_s),
                 uR"({"lat":37.98,"lng":23.72,"zoom":13.5,"loc":"/?cat=5&sel=b1"})"_s);
        const auto view = AppCache::lastView(u"u1"_s);
        QVERIFY(view);
        QCOMPARE(view->location, u"/?cat=5&sel=b1"_s);
        QCOMPARE(view->zoom, 13.5);
        QVERIFY(!AppCache::lastView(u"u2"_s));

        // Without a user nothing is kept or found.
        AppCache::saveView(QString(), u"/?x"_s, 1, 2, 3);
        QVERIFY(!QFile::exists(m_folder + u"/cache.view..json"_s));
        QVERIFY(!AppCache::lastView(QString()));
    }

    void serverOverride_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("taken");
        QTest::newRow("https") << u"https://backend.example.com"_s << true;
        QTest::newRow("https with a path") << u"https://example.com/api"_s << true;
        QTest::newRow("loopback") << u"http://127.0.0.1:54321"_s << true;
        QTest::newRow("plain http") << u"http://backend.example.com"_s << false;
        QTest::newRow("user information") << u"https://me:secret@example.com"_s << false;
        QTest::newRow("query") << u"https://example.com/?x=1"_s << false;
        QTest::newRow("not an address") << u"backend"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    }

    void serverOverride()
    {
        QFETCH(QString, stored);
        QFETCH(bool, taken);
        Preferences::write(u"server"_s, stored);
        QCOMPARE(AppCache::server(), stored);
        QCOMPARE(AppConfig::setServerUrl(AppCache::server()), taken);
        QCOMPARE(AppConfig::serverUrl().has_value(), taken);
        QCOMPARE(AppConfig::backendUrl() == QUrl(stored), taken);
        AppConfig::setServerUrl(std::nullopt);
        QVERIFY(!AppConfig::serverUrl());
    }

    void addressesOfTheSignIn()
    {
        QCOMPARE(AppConfig::oauthPort(), 3459);
        QCOMPARE(AppConfig::oauthRedirectUrl(), u"http://127.0.0.1:3459/auth/callback"_s);
        QCOMPARE(prospecting::originOf(QUrl(u"https://user@example.com:8443/api/v1?x#y"_s)),
                 u"https://example.com:8443"_s);
        QCOMPARE(prospecting::originOf(QUrl(u"https://example.com/api"_s)), u"https://example.com"_s);
    }
};

TESSARO_TEST_GUILESS_MAIN(AppSettingsTest)
#include "test_app_settings.moc"
