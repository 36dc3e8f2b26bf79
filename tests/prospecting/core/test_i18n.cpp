#include "prospecting/core/i18n.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using prospecting::AppLang;

// The translation lookup of the prospecting application.
class I18nTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { prospecting::I18n::setLang(AppLang::el); }

    void lookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("english");
        QTest::newRow("category") << u"Φαρμακείο"_s << u"Pharmacy"_s;
        QTest::newRow("section") << u"Ψυχαγωγία & αθλητισμός"_s << u"Leisure & sports"_s;
        QTest::newRow("first category") << u"Διαμονή"_s << u"Accommodation"_s;
        QTest::newRow("last category") << u"Σινεμά / Θέατρο"_s << u"Cinema / Theater"_s;
        QTest::newRow("quotation marks") << u"Η λίστα «Μην καλείτε» είναι άδεια."_s
                                         << u"The “Do not call” list is empty."_s;
        QTest::newRow("ellipsis") << u"Φόρτωση…"_s << u"Loading…"_s;
        QTest::newRow("status label") << u"Απόρριψη"_s << u"Rejected"_s;
        QTest::newRow("connection message") << u"Ο διακομιστής άργησε να απαντήσει. Έλεγξε τη σύνδεση και δοκίμασε ξανά."_s
                                            << u"The server took too long to respond. Check your connection and try again."_s;
        QTest::newRow("same in both") << u"Indigo"_s << u"Indigo"_s;
        QTest::newRow("in no table") << u"Κάτι άλλο"_s << u"Κάτι άλλο"_s;
        QTest::newRow("one character off") << u"Φόρτωση..."_s << u"Φόρτωση..."_s;
        QTest::newRow("already English") << u"Pharmacy"_s << u"Pharmacy"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void lookup()
    {
        QFETCH(QString, text);
        QFETCH(QString, english);
        QCOMPARE(prospecting::tr(text), text);
        prospecting::I18n::setLang(AppLang::en);
        QCOMPARE(prospecting::tr(text), english);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("greek");
        QTest::addColumn<QString>("english");
        QTest::newRow("label first") << u"{0}, νέα επιχείρηση"_s << QStringList{u"Πελάτης"_s}
                                     << u"Πελάτης, νέα επιχείρηση"_s << u"Πελάτης, new business"_s;
        QTest::newRow("null argument") << u"Ραντάρ ({0})"_s << QStringList{QString()} << u"Ραντάρ ()"_s
                                       << u"Radars ()"_s;
        QTest::newRow("fewer arguments") << u"Νέες: {0} · Ενημερώθηκαν: {1} · Υπήρχαν ήδη (χωρίς αλλαγή): {2} · Παραλείφθηκαν: {3}"_s
                                         << QStringList{u"4"_s, u"2"_s}
                                         << u"Νέες: 4 · Ενημερώθηκαν: 2 · Υπήρχαν ήδη (χωρίς αλλαγή): {2} · Παραλείφθηκαν: {3}"_s
                                         << u"New: 4 · Updated: 2 · Already there (unchanged): {2} · Skipped: {3}"_s;
        // An argument's own text is taken as it is.
        QTest::newRow("argument with a placeholder") << u"{0}% · {1} / {2} προσεγγίστηκαν · {3} πελάτες · {4} απορρίψεις{5}"_s
                                                     << QStringList{u"{1}"_s, u"x"_s, u"{5}"_s, u"3"_s, u"4"_s, u"!"_s}
                                                     << u"{1}% · x / {5} προσεγγίστηκαν · 3 πελάτες · 4 απορρίψεις!"_s
                                                     << u"{1}% · x / {5} reached · 3 clients · 4 rejected!"_s;
        QTest::newRow("text outside the tables") << u"{0} και {0}"_s << QStringList{u"α"_s} << u"α και α"_s
                                                 << u"α και α"_s;
    }

    void placeholders()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, greek);
        QFETCH(QString, english);
        QCOMPARE(prospecting::trf(text, args), greek);
        prospecting::I18n::setLang(AppLang::en);
        QCOMPARE(prospecting::trf(text, args), english);
    }

    void languages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<AppLang>("lang");
        QTest::newRow("en") << u"en"_s << AppLang::en;
        QTest::newRow("el") << u"el"_s << AppLang::el;
        QTest::newRow("capitals") << u"EN"_s << AppLang::el;
        QTest::newRow("none") << QString() << AppLang::el;
        QTest::newRow("other") << u"de"_s << AppLang::el;
    }

    void languages()
    {
        QFETCH(QString, code);
        QFETCH(AppLang, lang);
        QCOMPARE(prospecting::parseAppLang(code), lang);
    }

    void languageValues()
    {
        QCOMPARE(prospecting::I18n::lang(), AppLang::el);
        QCOMPARE(prospecting::I18n::intlLocale(), u"el"_s);
        QCOMPARE(prospecting::appLangLabel(AppLang::el), u"Ελληνικά"_s);
        QCOMPARE(prospecting::appLangLabel(AppLang::en), u"English"_s);
        prospecting::I18n::setLang(AppLang::en);
        QVERIFY(prospecting::I18n::isEnglish());
        QCOMPARE(prospecting::I18n::intlLocale(), u"en"_s);
        QCOMPARE(prospecting::appLangCode(prospecting::I18n::lang()), u"en"_s);
    }

    void languageChangesNotify()
    {
        QSignalSpy spy(&prospecting::I18n::language(), &platform::Translator::changed);
        prospecting::I18n::setLang(AppLang::el);
        QCOMPARE(spy.size(), 0);
        prospecting::I18n::setLang(AppLang::en);
        prospecting::I18n::setLang(AppLang::en);
        QCOMPARE(spy.size(), 1);
        prospecting::I18n::setLang(AppLang::el);
        QCOMPARE(spy.size(), 2);
    }

    // Counted texts take the singular for exactly one.
    void counted_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << false << 1 << u"1 φάκελος"_s;
        QTest::newRow("none") << false << 0 << u"0 φάκελοι"_s;
        QTest::newRow("one in English, outside the table") << true << 1 << u"1 φάκελος"_s;
    }

    void counted()
    {
        QFETCH(bool, english);
        QFETCH(int, count);
        QFETCH(QString, text);
        prospecting::I18n::setLang(english ? AppLang::en : AppLang::el);
        QCOMPARE(prospecting::trn(count, u"{0} φάκελος"_s, u"{0} φάκελοι"_s, {QString::number(count)}), text);
    }
};

TESSARO_TEST_GUILESS_MAIN(I18nTest)
#include "test_i18n.moc"
