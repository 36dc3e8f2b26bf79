/*
 * Checks the small shared pieces of the order screens: the formatting of times, numbers and
 * initials, avatar and pill colours, help texts and the language drop-down. The table-driven tests
 * pair a _data slot that fills rows with a slot of the same name that fetches them; those slots
 * qualify the function under test with its namespace, because the slot's own name would hide it. A
 * fresh temporary folder and the Greek language are set before each test, so a test may switch to
 * English without switching back. Tests that need app state build it over an in-memory secret
 * store and folders under that temporary root.
 */
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/language_picker.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/theme.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "tests/support/memory_secret_store.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/coro_wait.h"
#include "tests/support/test_main.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;

// QTest::addColumn accepts only types known to the meta-type system, and fmt_data() has a column
// of this one.
Q_DECLARE_METATYPE(std::optional<double>)

class ElementsTest : public QObject
{
    Q_OBJECT

private:
    // The caller picks the preference folder, so a test can name one that cannot be created. The
    // support folder lies under m_root, so init() must have run first.
    std::unique_ptr<AppState> newState(const QString &prefs)
    {
        return std::make_unique<AppState>(
            AccountProvider(), QString(),
            AppState::Services{std::make_shared<MemorySecretStore>(),
                               StorageFolders{prefs, m_root->path() + u"/support"_s}, nullptr, {}});
    }

    static MailHeader header(const QString &id, const QString &name, const QString &subject,
                             const QString &from = u"shop@example.gr"_s)
    {
        return {id, from, name, subject, QDateTime::currentDateTime(), false};
    }

    // Replaced before each test; dropping the old object also removes its folder from the disk.
    // States built on it are locals of a test, so they are gone by then.
    std::unique_ptr<QTemporaryDir> m_root;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        OrderI18n::use(u"el");
    }

    void timeAgo_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 30));
        QTest::newRow("just now") << qint64(59) << u"τώρα"_s;
        // A negative age is a moment ahead of now: 600 seconds on, at 09:40, still reads as now
        // and not as minus ten minutes.
        QTest::newRow("ahead") << qint64(-600) << u"τώρα"_s;
        QTest::newRow("five minutes") << qint64(300) << u"5\u2032"_s;
        // Minutes are cut, not rounded: 3599 seconds is 59.98 minutes and shows 59. One second
        // more is the next row, which shows a clock time.
        QTest::newRow("59:59") << qint64(59 * 60 + 59) << u"59\u2032"_s;
        QTest::newRow("an hour") << qint64(3600) << u"08:30"_s;
        // Two days, two hours and 25 minutes before 2 March 09:30 is 28 February 07:05. The time
        // of day stands alone, without a date.
        QTest::newRow("two days") << qint64(2 * 86400 + 3600 * 2 + 25 * 60) << u"07:05"_s;
    }

    void timeAgo()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 2), QTime(9, 30));
        // The reference time is passed in, so the result does not depend on the clock of the
        // machine: 300 seconds ago is 09:25 against 09:30.
        QCOMPARE(order_intake::timeAgo(now.addSecs(-secondsAgo), now), expected);
    }

    void fmt_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << std::optional<double>(12.0) << u"12"_s;
        // The decimal sign is a comma, and no zero is added behind the 5.
        QTest::newRow("half") << std::optional<double>(0.5) << u"0,5"_s;
        QTest::newRow("quarter") << std::optional<double>(0.25) << u"0,25"_s;
        // With three decimals this would read 2,999. Together with the quarter above it pins the
        // rounding to two places, with trailing zeros dropped.
        QTest::newRow("rounds to whole") << std::optional<double>(2.999) << u"3"_s;
        QTest::newRow("one and a half") << std::optional<double>(1.5) << u"1,5"_s;
        // A missing value must stay distinct from zero, so it shows a question mark.
        QTest::newRow("none") << std::optional<double>() << u"?"_s;
    }

    void fmt()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::fmt(value), expected);
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << u"γιάννης παπαδόπουλος"_s << u"ΓΠ"_s;
        QTest::newRow("three words") << u"Alpha Beta Gamma"_s << u"AB"_s;
        // The hyphen separates words, so the second initial is the Κ of ΚΩΣΤΑ and not the Ο of
        // Ο.Ε.
        QTest::newRow("punctuation splits") << u"ΑΦΟΙ-ΚΩΣΤΑ Ο.Ε."_s << u"ΑΚ"_s;
        // The at sign and the dot split too: orders, shop and gr, of which the first two count.
        QTest::newRow("address") << u"orders@shop.gr"_s << u"OS"_s;
        QTest::newRow("digits") << u"7 Αδέρφια"_s << u"7Α"_s;
        // The combining accent ends the word before it. The parts are e, lan and vital, which
        // gives E and L, not E and V.
        QTest::newRow("a mark is no letter") << u"e\u0301lan vital"_s << u"EL"_s;
        // This letter takes two UTF-16 units. Taking a single QChar as the initial would cut the
        // pair in half.
        QTest::newRow("letter beyond 16 bits") << u"\U0001D400lpha beta"_s << u"\U0001D400B"_s;
        QTest::newRow("empty") << QString() << u"?"_s;
        QTest::newRow("only symbols") << u"--- ..."_s << u"?"_s;
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(order_intake::initials(name), expected);
    }

    void avatarColours()
    {
        // The same name in any letter case, and the empty name the first colour;
        // the same colours in the light and the dark.
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            const platform::ui::Roles roles = appTheme(brightness, false).roles;
            QCOMPARE(avatarColor(u"Μάρκος Ρήγας"_s, roles), avatarColor(u"ΜΆΡΚΟΣ ΡΉΓΑΣ"_s, roles));
            QCOMPARE(avatarColor(u"Shop A.E."_s, roles), avatarColor(u"SHOP a.e."_s, roles));
            QCOMPARE(avatarColor(QString(), roles), QColor(0x25, 0x63, 0xC9));
            // h = 97 for "a": index 97 % 9 = 7.
            QCOMPARE(avatarColor(u"a"_s, roles), QColor(0xB5, 0x47, 0x08));
            // A long name overflows 31 bits and still lands on a colour of the nine.
            QVERIFY(avatarColor(QString(200, u'ω'), roles).isValid());
        }
        // Sigma depends on its place: the last one of ΣΑΣ follows a letter and becomes ς, while
        // the lone Σ before the full stop has no letter before it and becomes σ.
        QCOMPARE(lower(u"ΚΑΛΗΜΕΡΑ ΣΑΣ, ΚΥΡΙΕ ΣΠΥΡΟ Σ."_s), u"καλημερα σας, κυριε σπυρο σ."_s);
    }

    void tipped()
    {
        QLabel plain;
        // The widget comes back as given, so the call can wrap a widget where it is used. A label
        // without a help text leaves the tooltip empty.
        QCOMPARE(order_intake::tipped(u"Κάτι άλλο"_s, &plain), &plain);
        QVERIFY(plain.toolTip().isEmpty());
        QLabel refresh;
        QCOMPARE(order_intake::tipped(u"Ανανέωση"_s, &refresh), &refresh);
        QCOMPARE(refresh.toolTip(), u"Ξαναδιαβάζει τα email τώρα."_s);
        QCOMPARE(refresh.toolTipDuration(), 0); // durations are off in the tests
        // Exact keys: with and without an ellipsis are two different labels.
        QVERIFY(tipFor(u"Επιλογή"_s) != tipFor(u"Επιλογή…"_s));
        // The two spaces after the dots belong to the key; the same label with one space finds
        // nothing.
        QCOMPARE(tipFor(u"⋯  Περισσότερα"_s), u"Περισσότερες ενέργειες για την παραγγελία."_s);
        QVERIFY(tipFor(u"⋯ Περισσότερα"_s).isEmpty());

        OrderI18n::use(u"en");
        // An English label of a key gets the English help text.
        QCOMPARE(tipFor(u"Refresh"_s), u"Reads the emails again now."_s);
        QCOMPARE(tipFor(u"Statistics"_s), u"Orders, lines, automatic matching, customers and items by period."_s);
        QVERIFY(tipFor(u"Nothing like it"_s).isEmpty());
    }

    void fullText()
    {
        QLabel nine, ten;
        // The length is judged without the outer blanks: 13 characters here, but only 9 after
        // trimming, so no tooltip. The next label trims to 10 and gets one, which keeps its
        // leading blank.
        QCOMPARE(order_intake::fullText(u"  123456789  "_s, &nine), &nine);
        QVERIFY(nine.toolTip().isEmpty());
        QCOMPARE(order_intake::fullText(u" 1234567890"_s, &ten), &ten);
        QCOMPARE(ten.toolTip(), u" 1234567890"_s);
    }

    void pillColours()
    {
        const platform::ui::Roles::Pair warn = appTheme(Brightness::light, false).roles.pill(PillKind::warn);
        QCOMPARE(std::pair(warn.background, warn.text), std::pair(QColor(0xFF, 0xF4, 0xE0), QColor(0xB5, 0x47, 0x08)));
        const platform::ui::Roles::Pair red = appTheme(Brightness::dark, false).roles.pill(PillKind::red);
        QCOMPARE(std::pair(red.background, red.text), std::pair(QColor(0x4A, 0x20, 0x20), QColor(0xFD, 0xA2, 0x9B)));
        QWidget dark;
        platform::ui::applyTheme(&dark, appTheme(Brightness::dark, false));
        // The label has no theme of its own. It must pick up the dark colours from its parent,
        // whereas the light label further down is themed directly.
        auto *check = new QLabel(&dark);
        QCOMPARE(Status::check(check), QColor(0xF5, 0xA5, 0x24));
        QCOMPARE(Status::ok(check), QColor(0x47, 0xCD, 0x89));
        QLabel light;
        platform::ui::applyTheme(&light, appTheme(Brightness::light, false));
        QCOMPARE(Status::check(&light), QColor(0xB5, 0x47, 0x08));
    }

    void mailAvatarAndPill()
    {
        const auto state = newState(m_root->path() + u"/prefs"_s);
        const MailHeader voice = header(u"scan:2026-03-02_0930.voice"_s, u"Φωνή"_s, u"Φωνητική παραγγελία"_s);
        // With no name, the colour is taken from the sender's address instead.
        const MailHeader photo = header(u"scan:2026-03-02_0931.jpg"_s, QString(), u"Φωτογραφία"_s);
        const MailHeader order = header(u"imap:7"_s, u"Κάβα Νίκος"_s, u"Παραγγελία Δευτέρας"_s);
        const MailHeader other = header(u"imap:8"_s, QString(), u"Newsletter"_s, u"news@letters.example"_s);

        // A scan that is not sent: its source icon on its name's colour.
        const platform::ui::Roles roles = appTheme(Brightness::dark, false).roles;
        AvatarLook look = mailAvatarLook(*state, voice);
        QCOMPARE(look.icon, u"mic"_s);
        QCOMPARE(look.color(roles), avatarColor(u"Φωνή"_s, roles));
        QCOMPARE(mailAvatarLook(*state, photo).icon, u"photo_camera"_s);
        QCOMPARE(mailAvatarLook(*state, photo).color(roles), avatarColor(photo.from, roles));
        look = mailAvatarLook(*state, order);
        QCOMPARE(look.initials, u"ΚΝ"_s);
        QVERIFY(look.icon.isEmpty());
        look = mailAvatarLook(*state, other);
        QCOMPARE(look.color(roles), QColor(0x98, 0xA2, 0xB3));
        QCOMPARE(look.initials, u"NL"_s); // news@letters.example
        QCOMPARE(mailPillOf(*state, other), std::pair(u"όχι παραγγελία"_s, PillKind::grey));
        QCOMPARE(mailPillOf(*state, order), std::pair(u"νέα"_s, PillKind::blue));

        // The open order with lines to check, then sent.
        auto open = std::make_shared<Order>();
        open->header = order;
        // Of these scores 40 and 10 count as lines to check and 95 does not, hence the 2 in the
        // pill.
        for (const int score : {95, 40, 10}) {
            Row row;
            row.score = score;
            open->rows.append(row);
        }
        // The state and the test share one order, so removing rows below changes what the next
        // pill is computed from.
        state->openOrder = open;
        QCOMPARE(mailPillOf(*state, order), std::pair(u"2 έλεγχος"_s, PillKind::warn));
        // Only the row with 95 is left after both removals, so nothing needs checking and the pill
        // reads new again, although the order is still open.
        open->rows.removeLast();
        open->rows.removeLast();
        QCOMPARE(mailPillOf(*state, order), std::pair(u"νέα"_s, PillKind::blue));
        state->sent.add(order.id);
        state->sent.add(voice.id);
        QCOMPARE(mailPillOf(*state, order), std::pair(u"στάλθηκε"_s, PillKind::ok));
        // Being sent outranks the source: the check replaces the microphone, and the fixed green
        // replaces the colour of the name.
        look = mailAvatarLook(*state, voice);
        // Sent green in the dark too.
        QCOMPARE(look.color(roles), QColor(0x06, 0x76, 0x47));
        QCOMPARE(look.icon, u"check"_s);
        QCOMPARE(mailPillOf(*state, voice).second, PillKind::ok);

        OrderI18n::use(u"en");
        QCOMPARE(mailPillOf(*state, other).first, u"not an order"_s);
        // The avatar is created without a parent, so the test has to own it.
        const std::unique_ptr<QWidget> avatar(mailAvatar(*state, order, 42));
        QCOMPARE(avatar->size(), QSize(42, 42));
    }

    void languagePickerChoosesAndFollows()
    {
        const auto state = newState(m_root->path() + u"/prefs"_s);
        // The settings have to be loaded before the picker is built, since it shows the language
        // they hold.
        test_support::syncAwait(state->init());
        LanguagePicker picker(*state);
        picker.show();
        QComboBox *choice = picker.findChild<QComboBox *>(u"tallibo-language"_s);
        QVERIFY(choice);
        QCOMPARE(choice->currentData().toString(), u"el"_s);
        QCOMPARE(choice->itemText(1), u"English"_s);

        // Keyboard: focus the drop-down and move to English.
        choice->setFocus();
        QTest::keyClick(choice, Qt::Key_Down);
        choice->activated(choice->currentIndex());
        // Polled, so it holds whether the choice is applied at once or in a later turn of the
        // event loop.
        QTRY_COMPARE(state->settings.language, u"en"_s);
        QCOMPARE(OrderI18n::language(), u"en"_s);
        QCOMPARE(choice->accessibleName(), u"App language"_s);
        QTRY_COMPARE(choice->currentData().toString(), u"en"_s);

        // Another screen switches back: the row follows.
        state->settings.language = u"el"_s;
        // Writing the setting alone announces nothing; touch() does. The comparison after it does
        // not wait, so the picker has to follow within that call.
        state->touch();
        QCOMPARE(choice->currentData().toString(), u"el"_s);
    }

    void languageNotSaved()
    {
        // The preference folder cannot be made: a file stands in its way.
        QFile blocker(m_root->path() + u"/blocked"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto state = newState(m_root->path() + u"/blocked/prefs"_s);
        // Declared after the state, so the window and the picker inside it are destroyed first,
        // while the state they use still exists.
        const std::unique_ptr<QWidget> window = screen_fixture::themedWindow({600, 400}, Brightness::light);
        auto *picker = new LanguagePicker(*state, window.get());
        picker->show();
        picker->choice()->setCurrentIndex(1);
        // Setting the index from code does not emit activated(), which QComboBox keeps for choices
        // by the user, so the test emits it.
        picker->choice()->activated(1);
        QTRY_VERIFY(platform::ui::MessageBar::current(window.get()));
        // The choice stays in memory unsaved; the row shows what the settings hold.
        QCOMPARE(platform::ui::MessageBar::current(window.get())->text(),
                 order_intake::tr(u"Η γλώσσα δεν αποθηκεύτηκε. Δοκιμάστε ξανά."_s));
        QCOMPARE(picker->choice()->currentData().toString(), state->settings.language);
    }
};

TESSARO_TEST_MAIN(ElementsTest)
#include "test_elements.moc"
