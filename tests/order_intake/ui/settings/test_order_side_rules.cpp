// The rules behind the layout chooser, the backup password, the customer
// configuration's file name and the version line.

#include "order_intake/app/company_config.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/order_workbook.h"
#include "order_intake/ui/settings/backup_runner.h"
#include "order_intake/ui/settings/data_sections.h"
#include "order_intake/ui/settings/excel_layout.h"
#include "order_intake/ui/settings/settings_form.h"
#include "tests/support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace order_intake;
using excel_layout::Choice;

// QTest::addColumn and QFETCH need a metatype for the column's type, and the macro has to stand at
// global scope, before the first test that uses Choice in a table.
Q_DECLARE_METATYPE(Choice)

namespace {

// These texts match word for word only while the language is Greek, which init() selects.
const QString tooShort = u"Τουλάχιστον 6 χαρακτήρες."_s;
const QString blanks = u"Ο κωδικός δεν μπορεί να είναι μόνο κενά."_s;
const QString differ = u"Οι δύο κωδικοί δεν είναι ίδιοι."_s;
// The order matters: a column's number is its place in this list, so the date carries 4 until
// something before it is taken away.
const QStringList defaults = {u"customerCode"_s, u"itemCode"_s, u"pieces"_s, u"date"_s, u"orderNo"_s};

} // namespace

// The rules are plain functions called without a widget. Each table slot named with _data feeds
// the slot of the same name, which runs once for every row and compares one result with the row's
// expectation.
class OrderSideRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every row, so the switch to English in samplesFollowTheLanguage cannot leak into
    // the tests after it.
    void init() { OrderI18n::use(u"el"); }

    // A choice carries its layout key and its own columns side by side. The rows pin that the
    // columns survive a change of key, and that the defaults come in only when the own layout is
    // chosen with an empty list.
    void choosingALayout_data()
    {
        QTest::addColumn<Choice>("current");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Choice>("chosen");
        const QStringList own = {u"note"_s, u"afm"_s};
        QTest::newRow("own layout, no columns: the defaults") << Choice{u"general"_s, {}} << u"custom"_s
                                                              << Choice{u"custom"_s, defaults};
        QTest::newRow("own layout keeps stored columns") << Choice{u"softone"_s, own} << u"custom"_s
                                                         << Choice{u"custom"_s, own};
        // The ERP layout does not use these columns itself, but losing them here would leave the
        // user with the defaults on the way back to the own layout.
        QTest::newRow("an ERP layout keeps the own columns") << Choice{u"custom"_s, own} << u"epsilon"_s
                                                             << Choice{u"epsilon"_s, own};
        // Pressing the active chip neither clears the choice nor fills in columns.
        QTest::newRow("the chosen chip again") << Choice{u"general"_s, {}} << u"general"_s
                                               << Choice{u"general"_s, {}};
    }

    void choosingALayout()
    {
        QFETCH(Choice, current);
        QFETCH(QString, key);
        QFETCH(Choice, chosen);
        QCOMPARE(excel_layout::chooseLayout(current, key), chosen);
    }

    // Numbers are not stored; they follow from the list. Without itemCode the date moves from
    // place 4 to 3, while a column appended as the sixth leaves it at 4.
    void togglingAColumnRenumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("labelOfDate");
        QTest::newRow("unselecting column 2 of 5")
            << u"itemCode"_s << false << QStringList{u"customerCode"_s, u"pieces"_s, u"date"_s, u"orderNo"_s}
            << u"3. Ημερομηνία"_s;
        QTest::newRow("selecting appends") << u"boxes"_s << true << defaults + QStringList{u"boxes"_s}
                                           << u"4. Ημερομηνία"_s;
        // A column that is not selected has no place, so its label is the bare name.
        QTest::newRow("unselecting the date") << u"date"_s << false
                                              << QStringList{u"customerCode"_s, u"itemCode"_s, u"pieces"_s,
                                                             u"orderNo"_s}
                                              << u"Ημερομηνία"_s;
    }

    void togglingAColumnRenumbers()
    {
        QFETCH(QString, key);
        QFETCH(bool, selected);
        QFETCH(QStringList, columns);
        QFETCH(QString, labelOfDate);
        const Choice toggled = excel_layout::toggleColumn({u"custom"_s, defaults}, key, selected);
        // The extra parentheses keep the comma inside the braces from being read as a further
        // macro argument.
        QCOMPARE(toggled, (Choice{u"custom"_s, columns}));
        QCOMPARE(excel_layout::columnLabel(toggled.columns, u"date"_s, u"Ημερομηνία"_s), labelOfDate);
    }

    // The samples follow the columns of the format: softone has its own six, and custom shows the
    // five passed in, in their order. The general layout and an unknown key yield no columns.
    void hintsAndSamples_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("hintStart");
        QTest::addColumn<QStringList>("samples");
        QTest::newRow("general") << u"general"_s << u"Το Excel με τα στοιχεία"_s << QStringList();
        QTest::newRow("softone") << u"softone"_s << u"Μία γραμμή για κάθε είδος"_s
                                 << QStringList{u"13/10/2026"_s, u"30.0123"_s, u"BAR001"_s, u"12"_s, u"4512"_s,
                                                u"Παραγγελία εβδομάδας"_s};
        QTest::newRow("custom") << u"custom"_s << u"Πατήστε τις στήλες"_s
                                << QStringList{u"30.0123"_s, u"BAR001"_s, u"12"_s, u"13/10/2026"_s, u"4512"_s};
        // An unknown key falls back to the same hint as the ERP layouts instead of an empty one.
        QTest::newRow("unknown") << u"lotus"_s << u"Μία γραμμή για κάθε είδος"_s << QStringList();
    }

    void hintsAndSamples()
    {
        QFETCH(QString, format);
        QFETCH(QString, hintStart);
        QFETCH(QStringList, samples);
        QVERIFY(excel_layout::hint(format).startsWith(hintStart));
        QStringList shown;
        // The defaults are passed for every format, yet only the custom row shows them, which
        // proves that a fixed layout ignores the user's columns.
        for (const ErpColumn &column : erpColumns(format, defaults))
            shown.append(excel_layout::sample(column.key));
        QCOMPARE(shown, samples);
    }

    void samplesFollowTheLanguage()
    {
        // A column without a sample answers an empty string.
        QCOMPARE(excel_layout::sample(u"delivery"_s), QString());
        QCOMPARE(excel_layout::sample(u"itemName"_s), u"Barzini Aperitivo 0,7L"_s);
        OrderI18n::use(u"en");
        // The unit is a translated word, whereas the item's name is data and reads the same in
        // both languages.
        QCOMPARE(excel_layout::sample(u"unit"_s), u"BOX"_s);
        QCOMPARE(excel_layout::sample(u"itemName"_s), u"Barzini Aperitivo 0,7L"_s);
        QCOMPARE(excel_layout::layouts().constLast().second, u"My own layout"_s);
    }

    // An empty problem means the password is accepted. Length is judged even when both entries
    // agree, and blanks alone are refused although they are long enough and agree.
    void backupPasswords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("problem");
        QTest::newRow("five characters that agree") << u"abcde"_s << u"abcde"_s << tooShort;
        QTest::newRow("six that differ") << u"abcdef"_s << u"abcdeg"_s << differ;
        QTest::newRow("six blanks") << u"      "_s << u"      "_s << blanks;
        QTest::newRow("tabs and blanks") << u" \t \t  "_s << u" \t \t  "_s << blanks;
        // The password counts as typed, with 8 characters. Trimmed it would be the 4 of "pass" and
        // would be refused as too short.
        QTest::newRow("blanks around a word, as typed") << u"  pass  "_s << u"  pass  "_s << QString();
        QTest::newRow("six that agree") << u"κωδικ1"_s << u"κωδικ1"_s << QString();
    }

    void backupPasswords()
    {
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, problem);
        QCOMPARE(backupPasswordProblem(password, again), problem);
    }

    // Outer blanks go and each forbidden character becomes one underscore, so "3/4:" turns into
    // "3_4_". Blanks inside the name stay, and the suffix is added last.
    void customerConfigFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("slash and colon") << u" Κάβα 3/4: Κέντρο "_s << u"Κάβα 3_4_ Κέντρο-ρυθμίσεις.json"_s;
        QTest::newRow("every forbidden character") << u"a\\b/c:d*e?f\"g<h>i|j"_s
                                                   << u"a_b_c_d_e_f_g_h_i_j-ρυθμίσεις.json"_s;
    }

    void customerConfigFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(customerConfigFileName(name), file);
    }

    // Parts that are empty vanish together with their separator, so no row ends in a dangling dot.
    // The support label belongs to the phone and is missing when only the mailbox is given. The
    // version is part of the expected text and changes with each release.
    void versionLines_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("mailbox");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << u"210 1234567"_s << u"help@corvana.gr"_s
                              << u"Tallibo 1.4.11  ·  Υποστήριξη: 210 1234567  ·  help@corvana.gr"_s;
        QTest::newRow("mailbox only") << QString() << u"help@corvana.gr"_s << u"Tallibo 1.4.11  ·  help@corvana.gr"_s;
        QTest::newRow("none") << QString() << QString() << u"Tallibo 1.4.11"_s;
    }

    void versionLines()
    {
        QFETCH(QString, phone);
        QFETCH(QString, mailbox);
        QFETCH(QString, line);
        QCOMPARE(AboutSection::versionLine(phone, mailbox), line);
    }
};

TESSARO_TEST_GUILESS_MAIN(OrderSideRulesTest)
#include "test_order_side_rules.moc"
