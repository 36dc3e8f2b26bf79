#include "order_intake/app/i18n.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;

class I18nTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { OrderI18n::use(u"el"); }

    void translate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("greek keeps a known text") << u"el"_s << u"Ρυθμίσεις"_s << u"Ρυθμίσεις"_s;
        QTest::newRow("english") << u"en"_s << u"Ρυθμίσεις"_s << u"Settings"_s;
        QTest::newRow("english with a full stop") << u"en"_s << u"Γράψτε το όνομα του πελάτη."_s << u"Enter the customer name."_s;
        QTest::newRow("unit") << u"en"_s << u"ΚΙΒ"_s << u"BOX"_s;
        QTest::newRow("verb ending") << u"en"_s << u"ουν"_s << QString();
        QTest::newRow("unknown stays greek") << u"en"_s << u"Ο κατάλογος δεν διαβάστηκε: x"_s << u"Ο κατάλογος δεν διαβάστηκε: x"_s;
        QTest::newRow("keys are exact") << u"en"_s << u"Ρυθμίσεις "_s << u"Ρυθμίσεις "_s;
        QTest::newRow("keys are case sensitive") << u"en"_s << u"ρυθμίσεις"_s << u"ρυθμίσεις"_s;
        QTest::newRow("english text in greek") << u"el"_s << u"Settings"_s << u"Settings"_s;
    }

    void translate()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        OrderI18n::use(language);
        QCOMPARE(order_intake::tr(text), expected);
        QCOMPARE(OrderI18n::translate(text), expected);
    }

    void placeholders_data()
    {
        // A null text in the arguments stands for an absent argument.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no arguments") << u"en"_s << u"Σφάλμα: {0}"_s << QStringList() << u"Error: {0}"_s;
        QTest::newRow("absent argument") << u"en"_s << u"Σφάλμα: {0}"_s << QStringList{QString()} << u"Error: "_s;
        QTest::newRow("translated then filled") << u"en"_s << u"πριν {0} ημέρες"_s << QStringList{u"3"_s} << u"3 days ago"_s;
        QTest::newRow("greek") << u"el"_s << u"Αποθηκεύτηκε: {0}"_s << QStringList{u"a.xlsx"_s} << u"Αποθηκεύτηκε: a.xlsx"_s;
        QTest::newRow("order of arguments") << u"el"_s << u"{1} και {0}"_s << QStringList{u"α"_s, u"β"_s} << u"β και α"_s;
        QTest::newRow("repeated") << u"el"_s << u"{0}/{0}"_s << QStringList{u"1"_s} << u"1/1"_s;
        QTest::newRow("beyond the arguments") << u"el"_s << u"{2} {1}"_s << QStringList{u"a"_s, u"b"_s} << u"{2} b"_s;
        QTest::newRow("leading zero") << u"el"_s << u"{00}"_s << QStringList{u"a"_s} << u"a"_s;
        QTest::newRow("huge index") << u"el"_s << u"{99999999999999999999}"_s << QStringList{u"a"_s} << u"{99999999999999999999}"_s;
        QTest::newRow("not placeholders") << u"el"_s << u"{ 0} {-1} {x} {}"_s << QStringList{u"a"_s} << u"{ 0} {-1} {x} {}"_s;
        QTest::newRow("double braces") << u"el"_s << u"{{0}}"_s << QStringList{u"a"_s} << u"{a}"_s;
        QTest::newRow("argument not expanded") << u"el"_s << u"{0} {1}"_s << QStringList{u"{1}"_s, u"b"_s} << u"{1} b"_s;
        QTest::newRow("non-ascii digits") << u"el"_s << u"{٠}"_s << QStringList{u"a"_s} << u"{٠}"_s;
    }

    void placeholders()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        OrderI18n::use(language);
        QList<std::optional<QString>> arguments;
        for (const QString &arg : args)
            arguments.append(arg.isNull() ? std::nullopt : std::optional<QString>(arg));
        QCOMPARE(trf(text, arguments), expected);
    }

    void originalLabel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english label") << u"en"_s << u"Settings"_s << u"Ρυθμίσεις"_s;
        QTest::newRow("not a table value") << u"en"_s << u"Helpdesk"_s << u"Helpdesk"_s;
        QTest::newRow("greek label in english") << u"en"_s << u"Ρυθμίσεις"_s << u"Ρυθμίσεις"_s;
        QTest::newRow("shared value gives the first key") << u"en"_s << QString() << u"ει"_s;
        QTest::newRow("greek language") << u"el"_s << u"Settings"_s << u"Settings"_s;
    }

    void originalLabel()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        OrderI18n::use(language);
        QCOMPARE(OrderI18n::originalLabel(label), expected);
    }

    // "Κωδικός" is "Code" in the table; a password field says "Password".
    void password()
    {
        QCOMPARE(order_intake::passwordLabel(), u"Κωδικός"_s);
        OrderI18n::use(u"en");
        QCOMPARE(order_intake::passwordLabel(), u"Password"_s);
        QCOMPARE(order_intake::tr(u"Κωδικός"_s), u"Code"_s);
    }

    void languageValues_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << u"en"_s << u"en"_s;
        QTest::newRow("el") << u"el"_s << u"el"_s;
        QTest::newRow("upper case") << u"EN"_s << u"el"_s;
        QTest::newRow("mixed case") << u"En"_s << u"el"_s;
        QTest::newRow("spaced") << u"en "_s << u"el"_s;
        QTest::newRow("other") << u"fr"_s << u"el"_s;
        QTest::newRow("empty") << QString() << u"el"_s;
    }

    void languageValues()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(OrderI18n::normalise(given), expected);
        OrderI18n::use(u"en");
        QCOMPARE(OrderI18n::use(given), expected);
        QCOMPARE(OrderI18n::language(), expected);
    }

    void languageChangesNotify()
    {
        QSignalSpy spy(&OrderI18n::instance(), &OrderI18n::changed);
        OrderI18n::use(u"en");
        QCOMPARE(spy.size(), 1);
        OrderI18n::use(u"en");
        QCOMPARE(spy.size(), 1);
        OrderI18n::use(u"EN");
        QCOMPARE(spy.size(), 2);
        QCOMPARE(OrderI18n::language(), u"el"_s);
        OrderI18n::use(u"el");
        QCOMPARE(spy.size(), 2);
    }
};

TESSARO_TEST_GUILESS_MAIN(I18nTest)
#include "test_i18n.moc"
