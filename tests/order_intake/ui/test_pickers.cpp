/*
 * Drives the item picker, the customer picker and the repeat-order question with keys and mouse
 * clicks, and checks the rows shown and the value handed back. Some tests build a picker directly
 * and set its search field. The others start a coroutine on the home page, wait for the page it
 * pushes on the stack, act on it and then wait for a flag that says the result has arrived. Each
 * test gets its own folder, app state and window from init; cleanup closes the window before it
 * drops the state that pages may refer to.
 */
#include "order_intake/app/i18n.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/theme.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/overlay.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

// The catalogue's search, recording what it was asked.
struct RecordingSearch
{
    Catalog catalog;
    QList<std::pair<QString, int>> asked;

    // The returned function keeps a pointer to this object, so the recording has to outlive any
    // picker that may still search with it. Declaring it before the picker in the same scope gives
    // that order.
    ItemSearch search()
    {
        return [this](QStringView text, int limit) {
            asked.append({text.toString(), limit});
            return catalog.search(text, limit, true);
        };
    }
};

// Reads the labels from the model and not from painted rows, so rows scrolled out of sight are
// included and the page need not be shown.
QStringList titles(const SearchPage &page)
{
    QStringList list;
    for (int row = 0; row < page.model().rowCount(); ++row)
        list.append(page.model().index(row).data().toString());
    return list;
}

QString subtitle(const SearchPage &page, int row)
{
    return page.model().index(row).data(PickerModel::subtitleRole).toString();
}

// Awaits the task into the result and raises the flag.
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, T &result, bool &done)
{
    // Callers drop the returned task: a QCoro coroutine starts at once and runs on without it.
    // Result and flag are references to the test's locals, so a test has to wait for the flag
    // before it returns. The flag is raised last, so once it is seen the result is complete.
    result = co_await std::move(task);
    done = true;
}

// Types the text key by key (Greek included).
void typeText(QWidget *widget, const QString &text)
{
    // QTest's own keyClicks goes through Latin-1 characters, which cannot carry Greek. Sending an
    // unknown key with the letter as its text makes the line edit insert it, one change of text
    // per letter.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickRow(const SearchPage &page, int row)
{
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself. The row has to be within the visible part.
    const QRect rect = page.list()->visualRect(page.model().index(row));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class PickersTest : public QObject
{
    Q_OBJECT

private:
    // A window with a page stack whose first page is a home placeholder.
    void openWindow()
    {
        m_window = screen_fixture::themedWindow({390, 844}, Brightness::light);
        m_stack = new platform::ui::PageStack(m_window.get());
        m_home = new QWidget;
        m_stack->push(m_home);
        m_stack->resize(m_window->size());
        m_stack->show();
    }

    template <class PageType>
    PageType *openPage()
    {
        PageType *page = nullptr;
        // QTRY_VERIFY leaves the enclosing function with a bare return on failure, which a
        // function returning a pointer cannot have; the lambda takes that return. After a timeout
        // the failure is recorded and the result is null.
        [&] { QTRY_VERIFY((page = qobject_cast<PageType *>(m_stack->currentWidget()))); }();
        return page;
    }

    void writeStats(const QList<OrderStat> &records)
    {
        QVERIFY(screen_fixture::writeSentOrders(*m_state, records));
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        // The tests compare Greek texts, so the language is chosen before any page is built.
        OrderI18n::use(u"el");
        m_root = std::make_unique<QTemporaryDir>();
        m_state = orderState(m_root->path(), std::make_shared<FakeMailSource>());
        openWindow();
    }

    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void itemPickerListsActiveItemsOnly()
    {
        const Catalog catalog = test_support::fixtureCatalog(3000);
        RecordingSearch recording{catalog, {}};
        ItemPicker picker(recording.search(), QString());
        // Without a text: the first 60 active items, in catalogue order.
        QCOMPARE(picker.items().size(), 60);
        QCOMPARE(picker.items(), catalog.active().mid(0, 60));
        QCOMPARE(recording.asked, (QList<std::pair<QString, int>>{{QString(), 60}}));
        // An inactive item's own code finds nothing of it.
        picker.searchField()->setText(u"ITM-00010"_s);
        QVERIFY(std::none_of(picker.items().begin(), picker.items().end(),
                             [](const ItemPtr &item) { return item->code == u"ITM-00010"; }));
        // Queries without accents, in capitals and of two words all have to find something, and
        // whatever they find has to be active.
        for (const QString &text : {u"φραουλα"_s, u"ΣΙΡΟΠΙ"_s, u"δωδωνη φετα"_s}) {
            picker.searchField()->setText(text);
            QVERIFY2(!picker.items().isEmpty(), qPrintable(text));
            QVERIFY(std::all_of(picker.items().begin(), picker.items().end(),
                                [](const ItemPtr &item) { return item->active; }));
        }
    }

    void itemRowsShowCodeAndPiecesPerBox()
    {
        ItemPicker picker(catalogSearch(testCatalog()), u"σιρόπι"_s);
        QCOMPARE(picker.searchField()->text(), u"σιρόπι"_s);
        QCOMPARE(titles(picker), (QStringList{u"Σιρόπι φράουλα 700ml"_s, u"Σιρόπι καραμέλα 700ml"_s}));
        QCOMPARE(subtitle(picker, 0), u"S100 · 6 τεμ/κιβ"_s);
        picker.searchField()->setText(u"κύπελλα"_s);
        QCOMPARE(titles(picker), QStringList{u"Κύπελλα χάρτινα"_s});
        QCOMPARE(subtitle(picker, 0), u"K400"_s);
        // Inactive: the liqueur never shows, even by its code.
        picker.searchField()->setText(u"L200"_s);
        QVERIFY(!titles(picker).contains(u"Λικέρ καρύδα 700ml"_s));
        // Decimal pieces per box read with a comma.
        ItemPicker fixture(catalogSearch(test_support::fixtureCatalog(50)), QString());
        bool sawDecimal = false;
        for (int row = 0; row < fixture.model().rowCount(); ++row)
            sawDecimal = sawDecimal || subtitle(fixture, row).endsWith(u"· 1,5 τεμ/κιβ"_s);
        QVERIFY(sawDecimal);
    }

    void itemPickerByKeyboard()
    {
        RecordingSearch recording{testCatalog(), {}};
        ItemPtr chosen;
        bool done = false;
        capture(ItemPicker::pick(m_home, recording.search(), QString()), chosen, done);
        auto *picker = openPage<ItemPicker>();
        QVERIFY(picker);
        // The page has to give the search field the focus by itself, so that a user can type
        // straight away. This may come after the page is on the stack, hence the wait.
        QTRY_VERIFY(picker->searchField()->hasFocus());
        // Opening the page already searched for the empty text; that call is dropped so the list
        // below holds the keystrokes alone.
        recording.asked.clear();
        typeText(picker->searchField(), u"σιρ"_s);
        // One search per keystroke, each for 60.
        QCOMPARE(recording.asked, (QList<std::pair<QString, int>>{{u"σ"_s, 60}, {u"σι"_s, 60}, {u"σιρ"_s, 60}}));
        QCOMPARE(picker->model().rowCount(), 2);
        // The first hit, S100, is current after a search, so one Down reaches S101 and Return
        // takes it.
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(done);
        QVERIFY(chosen);
        QCOMPARE(chosen->code, u"S101"_s);
        // The result can arrive before the page has left the stack, so its removal is waited for
        // as well.
        QTRY_COMPARE(m_stack->count(), 1);
        QCOMPARE(m_stack->currentWidget(), m_home);
    }

    void itemPickerByMouseAndClear()
    {
        ItemPtr chosen;
        bool done = false;
        capture(ItemPicker::pick(m_home, catalogSearch(testCatalog()), u"νερό"_s), chosen, done);
        auto *picker = openPage<ItemPicker>();
        QCOMPARE(titles(*picker), QStringList{u"Νερό φυσικό 500ml"_s});
        QCOMPARE(picker->clearButton()->toolTip(), u"Καθαρισμός αναζήτησης"_s);
        QTest::mouseClick(picker->clearButton(), Qt::LeftButton);
        QVERIFY(picker->searchField()->text().isEmpty());
        QCOMPARE(picker->model().rowCount(), 4); // every active item
        clickRow(*picker, 3);
        QTRY_VERIFY(done);
        QCOMPARE(chosen->code, u"K400"_s);
    }

    void itemPickerBack_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("back button") << false;
    }

    void itemPickerBack()
    {
        QFETCH(bool, escape);
        // Starts as a real item, so a null afterwards proves that leaving the picker delivered an
        // empty result.
        ItemPtr chosen = std::make_shared<Item>();
        bool done = false;
        capture(ItemPicker::pick(m_home, catalogSearch(testCatalog()), u"σιρόπι"_s), chosen, done);
        auto *picker = openPage<ItemPicker>();
        if (escape)
            QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        else
            QTest::mouseClick(picker->findChild<QToolButton *>(u"back"_s), Qt::LeftButton);
        QTRY_VERIFY(done);
        QVERIFY(!chosen);
    }

    void customerPickerFilters()
    {
        // One customer for each case: a numeric code, quotation marks in the name, no code at all,
        // and a Latin name with a hyphen in the code.
        const QList<Customer> customers{{u"1024"_s, u"Μάρκετ Άλφα"_s},
                                        {u"2048"_s, u"Καφέ «Μπλε Ουρανός»"_s},
                                        {QString(), u"Ψητοπωλείο ο Νίκος"_s},
                                        {u"A-7"_s, u"alpha foods"_s}};
        CustomerPicker picker(customers, nullptr, u"Πελάτης"_s);
        QCOMPARE(picker.shown(), customers);
        QCOMPARE(picker.searchField()->placeholderText(), u"Πελάτης"_s);
        // Punctuation only normalises to nothing: everybody.
        picker.searchField()->setText(u"«…» -- !"_s);
        QCOMPARE(picker.shown(), customers);
        // Accents are ignored, yet the Greek word does not match the Latin name of the fourth
        // customer.
        picker.searchField()->setText(u"αλφα"_s);
        QCOMPARE(picker.shown(), QList<Customer>{customers.at(0)});
        picker.searchField()->setText(u"ΜΠΛΕ ουρανος"_s);
        QCOMPARE(picker.shown(), QList<Customer>{customers.at(1)});
        picker.searchField()->setText(u"102"_s);
        QCOMPARE(picker.shown(), QList<Customer>{customers.at(0)});
        // Words may come from code and name together: A and 7 are in the code A-7, alpha is in the
        // name.
        picker.searchField()->setText(u"A 7 alpha"_s);
        QCOMPARE(picker.shown(), QList<Customer>{customers.at(3)});
        picker.searchField()->clear();
        // Without a subtitle function the code is the subtitle.
        QCOMPARE(subtitle(picker, 0), u"1024"_s);
        QCOMPARE(subtitle(picker, 2), QString());
    }

    void customerPickerManyRowsByKeyboard()
    {
        QList<Customer> customers;
        for (int i = 0; i < 5000; ++i)
            customers.append({u"C%1"_s.arg(i), u"Πελάτης %1 Ηράκλειο"_s.arg(i)});
        std::optional<Customer> chosen;
        bool done = false;
        capture(CustomerPicker::pick(m_home, customers,
                                                   [](const Customer &c) -> std::optional<QString> {
                                                       // No answer from the function makes the row fall
                                                       // back to the code, as the last row shows below.
                                                       return c.code == u"C4999" ? std::nullopt
                                                                                 : std::optional(u"υπότιτλος"_s);
                                                   },
                                                   u"Αναζήτηση"_s), chosen, done);
        auto *picker = openPage<CustomerPicker>();
        QCOMPARE(picker->model().rowCount(), 5000);
        QCOMPARE(subtitle(*picker, 0), u"υπότιτλος"_s);
        QCOMPARE(subtitle(*picker, 4999), u"C4999"_s);
        // The number has to begin with 49: 1 + 10 + 100 rows make 111, while 149 or 1490 do not
        // count.
        typeText(picker->searchField(), u"πελατης 49"_s);
        QCOMPARE(picker->model().rowCount(), 111); // 49, 490–499, 4900–4999
        // Row 0 is customer 49 and row 1 is 490, so one Down picks C490. Enter is the keypad key;
        // the item test uses Return.
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QTest::keyClick(picker->searchField(), Qt::Key_Enter);
        QTRY_VERIFY(done);
        QCOMPARE(chosen, std::optional(Customer{u"C490"_s, u"Πελάτης 490 Ηράκλειο"_s}));
    }

    void pickRepeatWithoutOrders()
    {
        // A record with zero lines cannot be repeated, so this single record leaves nobody to
        // choose from.
        writeStats({screen_fixture::sentOrder(u"Χωρίς είδη"_s, u"9"_s, QDateTime::currentDateTime(), 0)});
        std::optional<QString> id = u"not yet"_s;
        bool done = false;
        capture(pickRepeat(m_home, *m_state), id, done);
        platform::ui::Dialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<platform::ui::Dialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->titleLabel()->text(), u"Ξανά την προηγούμενη"_s);
        QVERIFY(dialog->findChild<QLabel *>(u"dialogText"_s)->text().startsWith(u"Δεν υπάρχει ακόμα παραγγελία"_s));
        QPushButton *ok = dialog->findChild<QPushButton *>();
        QCOMPARE(ok->text(), u"OK"_s);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_VERIFY(done);
        QVERIFY(!id);
    }

    void pickRepeatChoosesTheLatestOrders()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // Records come in mixed order. The two spellings of Κάβα Νίκος have no code and merge by
        // name; the later order, two days ago with four lines, gives the row.
        writeStats({
            screen_fixture::sentOrder(u"Κάβα Νίκος"_s, QString(), now.addDays(-9), 3),
            screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s, now.addDays(-5), 2),
            screen_fixture::sentOrder(u"ΚΆΒΑ ΝΊΚΟΣ"_s, QString(), now.addDays(-2), 4), // the same customer, later
            screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s, QDateTime(QDate(2026, 1, 7), QTime(10, 0)), 5),
            screen_fixture::sentOrder(u"Άδεια"_s, u"7"_s, now, 0),  // no lines: never listed
            screen_fixture::sentOrder(QString(), u"8"_s, now, 2), // no name: never listed
        });
        std::optional<QString> id;
        bool done = false;
        capture(pickRepeat(m_home, *m_state), id, done);
        auto *picker = openPage<CustomerPicker>();
        QCOMPARE(picker->searchField()->placeholderText(), u"Ποιου πελάτη την προηγούμενη παραγγελία;"_s);
        // Newest first, one per customer, named as in its latest order.
        QCOMPARE(titles(*picker), (QStringList{u"ΚΆΒΑ ΝΊΚΟΣ"_s, u"Μάρκετ Αλφα"_s}));
        const QDate later = now.addDays(-2).date();
        // Without a code the subtitle starts with the date, day and month on two digits; the
        // second row has its code in front.
        QCOMPARE(subtitle(*picker, 0), u"τελευταία %1/%2 · 4 είδη"_s.arg(later.day(), 2, 10, QChar(u'0'))
                                           .arg(later.month(), 2, 10, QChar(u'0')));
        const QDate alpha = now.addDays(-5).date();
        QCOMPARE(subtitle(*picker, 1), u"1024 · τελευταία %1/%2 · 2 είδη"_s.arg(alpha.day(), 2, 10, QChar(u'0'))
                                           .arg(alpha.month(), 2, 10, QChar(u'0')));
        clickRow(*picker, 1);
        QTRY_VERIFY(done);
        QVERIFY(id);
        QVERIFY(id->startsWith(u"scan:"_s));
        QVERIFY(id->endsWith(u".repeat"_s));
        // Choosing puts the repeat among the state's scans before the id is returned, so the id
        // can be looked up at once.
        QVERIFY(std::any_of(m_state->scans.begin(), m_state->scans.end(),
                            [&](const MailHeader &header) { return header.id == *id; }));
    }

    void pickRepeatBack()
    {
        writeStats({screen_fixture::sentOrder(u"Κάβα Νίκος"_s, QString(), QDateTime::currentDateTime(), 3)});
        std::optional<QString> id = u"not yet"_s;
        bool done = false;
        capture(pickRepeat(m_home, *m_state), id, done);
        auto *picker = openPage<CustomerPicker>();
        QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(done);
        QVERIFY(!id);
        // Going back may not leave a half-made scan in the state.
        QVERIFY(m_state->scans.isEmpty());
    }

    void pickerGoesWithItsWindow()
    {
        bool done = false;
        ItemPtr chosen = std::make_shared<Item>();
        capture(ItemPicker::pick(m_home, catalogSearch(testCatalog()), QString()), chosen, done);
        QVERIFY(openPage<ItemPicker>());
        // The window goes while the coroutine still waits for a choice; it has to end with no item
        // and not hang. cleanup calls closeWindow again on the same pointer, so that helper has to
        // cope with a window already closed.
        screen_fixture::closeWindow(m_window);
        QTRY_VERIFY(done);
        QVERIFY(!chosen);
    }
};

TESSARO_TEST_MAIN(PickersTest)
#include "test_pickers.moc"
