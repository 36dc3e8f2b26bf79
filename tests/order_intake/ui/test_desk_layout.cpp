// The desk layout of the order page over a real state: the column-width
// rule, the table's keys and double clicks, the mail lines' states and
// colours, the pane's clicks and switch, the splitter's limits, the heading,
// the red-line banner, the order-number field and the send actions.
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/settings.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_lines_model.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/desk_layout.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/order_page/desk_table.h"
#include "order_intake/ui/order_page/email_pane.h"
#include "order_intake/ui/order_page/line_colours.h"
#include "order_intake/ui/order_page/order_page.h"
#include "platform/ui/chips.h"
#include "platform/ui/durations.h"
#include "platform/ui/overlay.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/order_screen_test.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

// Counts the key presses that reach it: those the table did not take.
class KeyWitness : public QObject
{
public:
    // Starts at 0 for each witness, so a test that makes its own can read "the table took the key"
    // as keys == 0.
    int keys = 0;

protected:
    // Meant for the parent of the widget under test. Qt hands a key event the widget ignored on to
    // its parent, so a press seen here is one the table let through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        // False lets the event go on to its receiver, so counting does not change what the page
        // does with the key.
        return false;
    }
};

} // namespace

// Each test sets up m_state->settings or an order first, then calls openDesk(), which puts a real
// OrderPage into the test window. From there it drives the page through its controller or with
// simulated mouse and key input, and reads the outcome back from widgets, models and m_order. The
// order matters, because the page is built from the state as it stands when openDesk() runs. Where
// the page reacts later, the checks poll with the QTRY macros instead of comparing once.
class DeskLayoutTest : public OrderScreenTest
{
    Q_OBJECT

private:
    // Shows an order on the desk and returns its layout. Without a given order it takes the
    // fixture's, whose four rows and nine mail lines are what the row and line numbers in the
    // tests refer to. The window is resized before the page is made, so the first layout already
    // has the size asked for.
    DeskLayout *openDesk(std::shared_ptr<Order> given = {}, QSize size = {1280, 720})
    {
        m_window->resize(size);
        m_order = given ? given : order_page_fixture::order(*m_state);
        OrderPage::Hooks hooks;
        hooks.onClose = [] {};
        // Keeps the status messages so that toolbarWithoutSelection can count and read them.
        hooks.onStatus = [this](const QString &text) { m_statuses.append(text); };
        m_page = new OrderPage(*m_state, m_order->header, m_order, hooks);
        // Adding the page to the layout makes it a child of the window, so it goes when the window
        // does and no test has to delete it at its end.
        m_window->layout()->addWidget(m_page);
        // deskLayout() is tested for null first, as the page may not have its desk yet when the
        // wait begins.
        if (!QTest::qWaitFor([this] { return m_page->deskLayout() && m_page->deskLayout()->isVisible(); }))
            qWarning("the desk did not show");
        // Given red lines show once the marks are read.
        if (!QTest::qWaitFor([this] { return !m_page->controller().missLines().isEmpty(); }, 500))
            qInfo("no red lines");
        return m_page->deskLayout();
    }

    // Looks through the whole window by object name and gives the first match, or null if there is
    // none. With two desks in the window a name is no longer unique; sendActions therefore
    // searches from its own desk.
    template<class T>
    T *find(const QString &name) const
    {
        return m_window->findChild<T *>(name);
    }

    // Gives the visible overlay of that name, or null. Several overlays may carry the same name
    // and a hidden one does not count, so each is checked. The null result lets QTRY_VERIFY call
    // this repeatedly until the overlay appears.
    platform::ui::Overlay *shownOverlay(const QString &name) const
    {
        for (auto *overlay : m_window->findChildren<platform::ui::Overlay *>(name)) {
            if (overlay->isVisible())
                return overlay;
        }
        return nullptr;
    }

    // Set by openDesk() and owned by the window, so it is valid only until cleanup() closes the
    // window.
    OrderPage *m_page = nullptr;
    // The same order object the page works on. Tests read the page's changes from it, or change it
    // themselves and then call touch() on the state to make the page look again.
    std::shared_ptr<Order> m_order;
    QStringList m_statuses;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    // Runs before each data row as well as each plain test, so no row sees the window, state or
    // messages of the one before.
    void init()
    {
        startScreen();
        new QVBoxLayout(m_window.get());
        // Without margins the page gets the full window width, so the sizes passed to openDesk()
        // are the page's own.
        m_window->layout()->setContentsMargins(0, 0, 0, 0);
        m_statuses.clear();
    }

    // The page holds a reference to the state, so the window with the page in it is closed before
    // the state is released.
    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    // Each row gives the natural widths of the stretching columns only, in column order: three
    // with the mail column, two without. What is left beside the fixed columns is shared 5 : 2 :
    // 3, or 5 : 2 without the mail column. For 1500 that is 1500 - 310 = 1190, giving 595, 238 and
    // 357.
    void columnRule_data()
    {
        QTest::addColumn<bool>("mailColumn");
        QTest::addColumn<QList<int>>("stretching"); // natural widths of the stretching columns
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("scroll");
        QTest::addColumn<QList<int>>("widths");
        // Fixed columns: 96, 74, 74, 66 (310 together).
        QTest::newRow("fits: 5 : 2 : 3") << true << QList<int>{300, 150, 400} << 1500 << false
                                         << QList<int>{96, 595, 74, 74, 66, 238, 357};
        // The fit is judged by the sum, not column by column: 300 + 150 + 400 + 310 = 1160 fits
        // exactly, although the last column then gets 255, less than its natural 400.
        QTest::newRow("just fits") << true << QList<int>{300, 150, 400} << 1160 << false
                                   << QList<int>{96, 425, 74, 74, 66, 170, 255};
        // One pixel less and the shares are dropped: the stretching columns take their natural
        // widths and the table scrolls.
        QTest::newRow("one short: scrolls") << true << QList<int>{300, 150, 400} << 1159 << true
                                            << QList<int>{96, 300, 74, 74, 66, 150, 400};
        QTest::newRow("no mail column, fits") << false << QList<int>{200, 100} << 1010 << false
                                              << QList<int>{96, 500, 74, 74, 66, 200};
        // Here 200 + 100 + 310 = 610 is more than 600, so the natural widths are used.
        QTest::newRow("no mail column, narrow") << false << QList<int>{200, 100} << 600 << true
                                                << QList<int>{96, 200, 74, 74, 66, 100};
    }

    void columnRule()
    {
        QFETCH(bool, mailColumn);
        QFETCH(QList<int>, stretching);
        QFETCH(int, available);
        const QList<DeskColumn> columns = deskColumns(mailColumn);
        QList<int> naturals;
        qsizetype next = 0;
        // Fixed columns get a 0 as placeholder and the others take the next given width, so the
        // list lines up with the columns. The number of widths in a data row must match the number
        // of stretching columns.
        for (const DeskColumn &column : columns)
            naturals.append(column.fixed > 0 ? 0 : stretching.at(next++));
        const ColumnFit fit = fitColumns(columns, naturals, available);
        QTEST(fit.scroll, "scroll");
        QTEST(fit.widths, "widths");
    }

    // Between the bounds the natural width is the text plus 18: 300 gives 318. Short texts are
    // held at 98 and very long ones at 1218, so one long name cannot push the other columns far
    // out of reach.
    void naturalWidthBounds_data()
    {
        QTest::addColumn<int>("text");
        QTest::addColumn<int>("natural");
        QTest::newRow("short text") << 10 << 98;
        QTest::newRow("within") << 300 << 318;
        QTest::newRow("very long text") << 5000 << 1218;
    }

    void naturalWidthBounds()
    {
        QFETCH(int, text);
        QTEST(naturalWidth(text), "natural");
    }

    // On screen the table measures its texts and fits or scrolls by the rule.
    void tableFitsOrScrolls_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("scroll");
        QTest::newRow("wide window") << 1920 << false;
        QTest::newRow("narrow window") << 700 << true;
    }

    // Checks that the header sections really have the widths the fit worked out, and that the
    // scroll bar's policy agrees with the fit.
    void tableFitsOrScrolls()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, scroll);
        // Set before the page is made. With the pane off the table shows the mail text itself,
        // which makes seven columns instead of six.
        m_state->settings.emailPane = false;
        DeskTable *table = openDesk({}, {windowWidth, 720})->table();
        QCOMPARE(table->model()->columnCount(), 7);
        // Polled, since the fit follows the table's real width, which settles only as the window
        // is laid out.
        QTRY_COMPARE(table->fit().scroll, scroll);
        QCOMPARE(table->horizontalScrollBarPolicy(), scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        int total = 0;
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(table->horizontalHeader()->sectionSize(column), table->fit().widths.at(column));
            total += table->fit().widths.at(column);
        }
        if (scroll) {
            QVERIFY(total > table->viewport()->width());
            // The three stretching columns: when scrolling they have natural widths, so the bounds
            // of naturalWidthBounds hold for them.
            for (const int column : {1, 5, 6})
                QVERIFY(table->fit().widths.at(column) >= 98 && table->fit().widths.at(column) <= 1218);
        } else {
            // The widths are whole pixels, yet must fill the viewport exactly: rounding the shares
            // may neither leave a gap nor overflow.
            QCOMPARE(total, table->viewport()->width());
        }
    }

    // Every key the table knows, with and without a selection, at both ends.
    void tableKeys_data()
    {
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("selectedAfter");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("down, none selected") << -1 << int(Qt::Key_Down) << true << 0 << 4;
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << true << 2 << 4;
        QTest::newRow("down on the last") << 3 << int(Qt::Key_Down) << false << 3 << 4;
        QTest::newRow("up") << 2 << int(Qt::Key_Up) << true << 1 << 4;
        QTest::newRow("up on the first") << 0 << int(Qt::Key_Up) << false << 0 << 4;
        QTest::newRow("up, none selected") << -1 << int(Qt::Key_Up) << false << -1 << 4;
        QTest::newRow("delete") << 1 << int(Qt::Key_Delete) << true << 1 << 3;
        QTest::newRow("delete, none selected") << -1 << int(Qt::Key_Delete) << false << -1 << 4;
        QTest::newRow("enter, none selected") << -1 << int(Qt::Key_Return) << false << -1 << 4;
        QTest::newRow("keypad enter") << 1 << int(Qt::Key_Enter) << false << 1 << 4;
        QTest::newRow("another key") << 1 << int(Qt::Key_PageDown) << false << 1 << 4;
    }

    // Presses one key on the focused table and checks four things: whether the table took it, how
    // many rows remain, which row is selected, and that the table's selection agrees with the
    // controller's.
    void tableKeys()
    {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, selectedAfter);
        DeskTable *table = openDesk()->table();
        if (selected >= 0)
            m_page->controller().pick(selected);
        // Read before the key press, while the rows are still the old ones. After Delete the
        // selection keeps its number but lands on the following item: deleting row 1 leaves row 1
        // selected, which was row 2, hence the 1 added for that key.
        const QString keptName = selectedAfter >= 0 ? m_order->rows.at(selectedAfter + (key == Qt::Key_Delete)).name
                                                    : QString();
        KeyWitness witness;
        // The filter sits on the table's parent, where only the presses ignored by the table
        // arrive.
        table->parentWidget()->installEventFilter(&witness);
        table->setFocus();
        QTest::keyClick(table, Qt::Key(key));
        QTEST(witness.keys == 0, "taken");
        // Cast because QTEST compares like types and the column was declared as int.
        QTEST(int(m_order->rows.size()), "rowsAfter");
        const std::optional<int> now = m_page->controller().selected();
        QCOMPARE(now.value_or(-1), selectedAfter);
        if (now) {
            QCOMPARE(m_order->rows.at(*now).name, keptName);
            // The controller holds the selection and the table shows it; after a key both must
            // name the same row.
            QCOMPARE(table->selectedRow(), now);
        }
    }

    // Kept apart from tableKeys because the result is a dialog that appears later, not a changed
    // selection or row count.
    void enterChangesTheItem()
    {
        DeskTable *table = openDesk()->table();
        m_page->controller().pick(1);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Return);
        QTRY_VERIFY(shownOverlay(u"itemDialog"_s));
    }

    // A double click picks the row and asks for what its column shows.
    void doubleClickByColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("code") << int(DeskRowsModel::codeColumn) << u"itemDialog"_s << QString();
        QTest::newRow("name") << int(DeskRowsModel::nameColumn) << u"itemDialog"_s << QString();
        QTest::newRow("pieces") << int(DeskRowsModel::piecesColumn) << u"askDialog"_s << u"Τεμάχια"_s;
        QTest::newRow("boxes") << int(DeskRowsModel::boxesColumn) << u"askDialog"_s << u"Κιβώτια"_s;
        QTest::newRow("per box") << int(DeskRowsModel::perBoxColumn) << u"askDialog"_s << u"Τεμάχια ανά κιβώτιο"_s;
        QTest::newRow("certainty") << int(DeskRowsModel::scoreColumn) << u"itemDialog"_s << QString();
    }

    // Uses row 2 with nothing selected beforehand, so a selection of 2 can only come from the
    // double click.
    void doubleClickByColumn()
    {
        QFETCH(int, column);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        DeskTable *table = openDesk()->table();
        // visualRect() is in viewport coordinates, which is why the click goes to the viewport and
        // not to the table.
        const QRect cell = table->visualRect(table->model()->index(2, column));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // The selection is compared at once, while the dialog is waited for: the row is picked
        // before the dialog opens.
        QCOMPARE(m_page->controller().selected(), std::optional(2));
        QTRY_VERIFY(shownOverlay(dialog));
        // The three quantity columns share one dialog name, so only the title tells which value is
        // being asked for.
        if (!title.isEmpty())
            QCOMPARE(static_cast<platform::ui::Dialog *>(shownOverlay(dialog))->titleLabel()->text(), title);
    }

    void cellTexts()
    {
        DeskTable *table = openDesk()->table();
        // Captures the table pointer by reference: once it is set to the second page's table
        // further down, the same lambda reads from that one.
        const auto cell = [&table](int row, int column, int role = Qt::DisplayRole) {
            return table->model()->index(row, column).data(role);
        };
        // Ordered in boxes: the mark and the weight are on the boxes; 2 boxes of 6.
        QCOMPARE(cell(0, DeskRowsModel::boxesColumn).toString(), u"• 2"_s);
        QCOMPARE(cell(0, DeskRowsModel::boxesColumn, DeskRowsModel::weightRole).toInt(), int(QFont::Bold));
        QCOMPARE(cell(0, DeskRowsModel::piecesColumn).toString(), u"12"_s);
        QCOMPARE(cell(0, DeskRowsModel::piecesColumn, DeskRowsModel::weightRole).toInt(), int(QFont::Normal));
        QCOMPARE(cell(1, DeskRowsModel::scoreColumn).toString(), u"70% λέξεις"_s);
        // The inactive item names its active twin.
        QCOMPARE(cell(2, DeskRowsModel::nameColumn, DeskRowsModel::alternativeRole).toStringList(),
                 (QStringList{u"L201"_s, u"Λικέρ καρύδα 700 ml νέο"_s}));
        // An active item has no twin to offer, so the role gives an invalid value rather than an
        // empty list.
        QVERIFY(!cell(0, DeskRowsModel::nameColumn, DeskRowsModel::alternativeRole).isValid());
        // Without pieces per box: "?" in the computed column, nothing in its own.
        auto order = order_page_fixture::order(*m_state);
        order->rows = {order_page_fixture::row(u"Κύπελλα 3 κιβ"_s, u"K400"_s, u"Κύπελλα χάρτινα 250ml"_s, u"3"_s,
                                               u"ΚΙΒ"_s, 89, u"λέξεις"_s)};
        // The totals are worked out before the page opens, so the table shows what fillTotals
        // makes of a row without pieces per box.
        m_state->fillTotals(order->rows[0]);
        // The first page has to go before the second opens, or the window would hold two pages
        // with the same object names.
        delete m_page;
        table = openDesk(order)->table();
        QCOMPARE(cell(0, DeskRowsModel::piecesColumn).toString(), u"?"_s);
        QCOMPARE(cell(0, DeskRowsModel::perBoxColumn).toString(), QString());
    }

    // The table keeps its cells' laid-out texts between paints: a changed row is
    // painted with its new texts.
    void changedRowPaintedAnew()
    {
        DeskTable *table = openDesk()->table();
        // toggleUnit() works on the selected row. Selecting before the first picture also puts the
        // selection's look into both pictures, so it cannot account for a difference.
        m_page->controller().pick(0);
        const QRect row(0, table->rowViewportPosition(0), table->viewport()->width(), table->rowHeight(0));
        const QImage before = table->viewport()->grab(row).toImage();
        // Two paints of an unchanged row must give the same picture; only then does the difference
        // found below prove that new texts were painted.
        QCOMPARE(table->viewport()->grab(row).toImage(), before);
        m_page->controller().toggleUnit();
        // The mark moves to the pieces when the order's unit does, so the row's texts have really
        // changed before the pictures are compared.
        QVERIFY(table->model()->index(0, DeskRowsModel::piecesColumn).data().toString().startsWith(u"• "_s));
        QVERIFY(table->viewport()->grab(row).toImage() != before);
    }

    void lineColours_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("bar");
        // QColor made from a QRgb ignores the alpha part, so these six-digit values give opaque
        // colours.
        const auto add = [](const char *name, LineState state, bool dark, QRgb fill, QRgb bar) {
            QTest::newRow(name) << int(state) << dark << QColor(fill) << QColor(bar);
        };
        add("found, light", LineState::found, false, 0xE6F4EA, 0x12B76A);
        add("found, dark", LineState::found, true, 0x1D3A2A, 0x12B76A);
        add("check, light", LineState::check, false, 0xFFF1C2, 0xF79009);
        add("check, dark", LineState::check, true, 0x4A3D12, 0xF79009);
        add("missing, light", LineState::missing, false, 0xFDE4E1, 0xF04438);
        add("missing, dark", LineState::missing, true, 0x4A2020, 0xF04438);
        // Written without the helper, which would make valid colours: a plain line has neither
        // fill nor bar, shown by two invalid QColors.
        QTest::newRow("plain") << int(LineState::plain) << false << QColor() << QColor();
    }

    void lineColours()
    {
        QFETCH(int, state);
        QFETCH(bool, dark);
        const LineLook look = lineLook(LineState(state), appTheme(dark ? Brightness::dark : Brightness::light, false));
        QTEST(look.fill, "fill");
        QTEST(look.bar, "bar");
    }

    // The dot turns from amber to green between 89 and 90, with the same two colours in both
    // themes.
    void rowTintAndDot()
    {
        const platform::ui::Theme light = appTheme(Brightness::light, false);
        const platform::ui::Theme dark = appTheme(Brightness::dark, false);
        for (const platform::ui::Theme &theme : {light, dark}) {
            QCOMPARE(scoreDot(89, theme), QColor(0xF7, 0x90, 0x09));
            QCOMPARE(scoreDot(90, theme), QColor(0x12, 0xB7, 0x6A));
        }
        // The row tint is the colour of a "check" mail line made translucent: 0x4A3D12 at 0.6 in
        // the dark theme, 0xFFF1C2 at 0.55 in the light one.
        QCOMPARE(checkRowFill(dark), QColor::fromRgbF(0x4A / 255.0, 0x3D / 255.0, 0x12 / 255.0, 0.6));
        QCOMPARE(checkRowFill(light), QColor::fromRgbF(1.0, 0xF1 / 255.0, 0xC2 / 255.0, 0.55));
    }

    // The lines of the fixture's mail by state, then after a confirmation, a
    // line marked as not an item and a row added by hand.
    void lineStates()
    {
        DeskLayout *desk = openDesk();
        MailLinesModel *lines = desk->mailLines();
        // Reads the model afresh on each call, so it gives the states as they are at that moment.
        const auto states = [lines] {
            QList<LineState> all;
            for (int line = 0; line < lines->rowCount(); ++line)
                all.append(lines->state(line));
            return all;
        };
        using S = LineState;
        QCOMPARE(states(), (QList<S>{S::plain, S::found, S::check, S::found, S::check, S::missing, S::missing,
                                     S::plain, S::plain}));
        m_page->controller().pick(1);
        m_page->controller().confirm();
        QCOMPARE(lines->state(2), S::found);
        syncAwait(m_state->setNotItem(u"Καλαμάκια 3 κιβ"_s, true));
        QTRY_COMPARE(lines->state(6), S::plain);
        // A row added by hand (no source line) colours no line.
        m_page->controller().rows().appendRow(order_page_fixture::row(QString(), u"K401"_s, u"Καλαμάκια χάρτινα"_s,
                                                                      u"1"_s, u"ΤΕΜ"_s, 50, u"χειροκίνητα"_s));
        QCOMPARE(lines->state(6), S::plain);
        // The other red line stays red: marking one line as not an item touches that line alone.
        QCOMPARE(lines->state(5), S::missing);
    }

    // A line with several rows shows the least certain of them: scores 95 and 70 give check, and
    // confirming the 70 makes it found. A source as short as "ab" colours the line equal to it,
    // but not the line "abc" that merely contains it.
    void lineOfTwoRowsAndShortSources()
    {
        auto order = order_page_fixture::order(*m_state);
        order->mail.lines = {u"Σιρόπι φράουλα 2 κιβ και καραμέλα 1 κιβ"_s, u"ab"_s, u"abc"_s};
        order->rows = {order_page_fixture::row(order->mail.lines.at(0), u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s,
                                               u"ΚΙΒ"_s, 95, u"λέξεις"_s),
                       order_page_fixture::row(order->mail.lines.at(0), u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s,
                                               u"1"_s, u"ΚΙΒ"_s, 70, u"λέξεις"_s),
                       order_page_fixture::row(u"ab"_s, u"S102"_s, u"Σιρόπι βανίλια 700ml"_s, u"1"_s, u"ΚΙΒ"_s, 95,
                                               u"λέξεις"_s)};
        MailLinesModel *lines = openDesk(order)->mailLines();
        QCOMPARE(lines->state(0), LineState::check);
        QCOMPARE(lines->state(1), LineState::found);
        QCOMPARE(lines->state(2), LineState::plain);
        m_page->controller().pick(1);
        m_page->controller().confirm();
        QCOMPARE(lines->state(0), LineState::found);
    }

    // Selecting a row outlines the lines it came from; a click on a coloured
    // line selects its first row; a red line offers its choice.
    void paneFollowsAndLeads()
    {
        DeskLayout *desk = openDesk();
        MailLinesModel *lines = desk->mailLines();
        // Collects the numbers of the outlined lines, which is empty as long as no row is
        // selected.
        const auto outlined = [lines] {
            QList<int> all;
            for (int line = 0; line < lines->rowCount(); ++line) {
                if (lines->index(line).data(MailLinesModel::outlinedRole).toBool())
                    all.append(line);
            }
            return all;
        };
        QCOMPARE(outlined(), QList<int>());
        m_page->controller().pick(3);
        QCOMPARE(outlined(), QList<int>{4});
        QListView *view = desk->pane()->linesView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lines->index(2)).center());
        QCOMPARE(m_page->controller().selected(), std::optional(1));
        // The click hands the focus to the table, so the arrow keys and Delete work on the
        // selected row straight away.
        QVERIFY(desk->table()->hasFocus());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(lines->index(5)).center());
        QTRY_VERIFY(shownOverlay(u"lineDialog"_s));
    }

    // Turning the pane off moves the mail text into a seventh table column and lowers the desk's
    // minimum width to 640; turning it on again takes the column away.
    void paneSwitch()
    {
        DeskLayout *desk = openDesk();
        QCOMPARE(desk->table()->model()->columnCount(), 6);
        QVERIFY(desk->pane()->isVisible());
        auto *chip = find<platform::ui::Chip>(u"paneChip"_s);
        QVERIFY(chip->isChecked());
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(!m_state->settings.emailPane);
        QVERIFY(!desk->pane()->isVisible());
        QCOMPARE(desk->table()->model()->columnCount(), 7);
        QCOMPARE(desk->table()->model()->headerData(6, Qt::Horizontal).toString(), u"ΚΕΙΜΕΝΟ EMAIL"_s);
        QCOMPARE(desk->minimumContentWidth(), 640);
        // Stored at once: a restart reads it.
        QTRY_VERIFY(!Settings::fromJson(syncAwait(m_state->storage.readJson(u"settings"_s))).emailPane);
        QTest::mouseClick(chip, Qt::LeftButton);
        QVERIFY(desk->pane()->isVisible());
        QCOMPARE(desk->table()->model()->columnCount(), 6);
    }

    // The pane lies to the right of the splitter, so dragging left widens it: 100 pixels take it
    // from 360 to 460. Its width stays within 260 to 700 however far the mouse goes, and the
    // desk's minimum width follows as pane width plus 654.
    void splitterLimits()
    {
        // Wide enough for the widest pane beside the table: 700 + 654 = 1354. The pane can thus
        // really take the 700 checked below.
        DeskLayout *desk = openDesk({}, {1600, 800});
        QCOMPARE(desk->paneWidth(), 360);
        QCOMPARE(desk->minimumContentWidth(), 360 + 654);
        auto *splitter = find<QWidget>(u"splitter"_s);
        const QPoint middle = splitter->rect().center();
        QTest::mousePress(splitter, Qt::LeftButton, {}, middle);
        QTest::mouseMove(splitter, middle - QPoint(100, 0));
        QCOMPARE(desk->paneWidth(), 460);
        QTest::mouseMove(splitter, middle - QPoint(2000, 0));
        QCOMPARE(desk->paneWidth(), 700);
        QCOMPARE(desk->pane()->width(), 700);
        QTest::mouseMove(splitter, middle + QPoint(2000, 0));
        QCOMPARE(desk->paneWidth(), 260);
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, middle + QPoint(2000, 0));
        QCOMPARE(desk->minimumContentWidth(), 260 + 654);
    }

    // With the pane at its starting width the desk needs 360 + 654 = 1014 pixels, more than the
    // window's 900. The content keeps that minimum and scrolls instead of being squeezed.
    void narrowWindowScrollsSideways()
    {
        DeskLayout *desk = openDesk({}, {900, 700});
        auto *scroll = find<QScrollArea>(u"deskScroll"_s);
        QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(scroll->widget()->width(), desk->minimumContentWidth());
    }

    // The title falls back step by step: the customer's name, then the sender's display name, then
    // the address. The customer number appears in the subtitle only when there is a customer.
    void heading_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitleStart");
        QTest::newRow("customer") << true << u"Νίκος"_s << u"Μάρκετ Αλφα"_s << u"Πελάτης 1024 · Αρ. παραγγελίας 17 · "_s;
        QTest::newRow("display name") << false << u"Νίκος"_s << u"Νίκος"_s << u"Αρ. παραγγελίας 17 · "_s;
        QTest::newRow("address") << false << QString() << u"orders@alfa.gr"_s << u"Αρ. παραγγελίας 17 · "_s;
    }

    void heading()
    {
        QFETCH(bool, customer);
        QFETCH(QString, displayName);
        auto order = order_page_fixture::order(*m_state);
        if (!customer)
            order->customer.reset();
        // Set together with the customer, so the status tooltip has just two cases here: a known
        // customer, or a request to choose one.
        order->customerSure = customer;
        order->mail.name = displayName;
        openDesk(order);
        QTEST(find<QLabel>(u"deskTitle"_s)->text(), "title");
        QFETCH(QString, subtitleStart);
        // Only the beginning is compared, since more text follows the order number.
        QVERIFY2(find<QLabel>(u"deskSubtitle"_s)->text().startsWith(subtitleStart),
                 qPrintable(find<QLabel>(u"deskSubtitle"_s)->text()));
        QCOMPARE(find<Pill>(u"surePill"_s)->text(), u"2 σίγουρα"_s);
        QCOMPARE(find<Pill>(u"checkPill"_s)->text(), u"2 θέλουν έλεγχο"_s);
        QCOMPARE(find<QLabel>(u"customerStatus"_s)->toolTip(),
                 customer ? u"Γνωστός πελάτης (από το email του)"_s : u"Διαλέξτε πελάτη"_s);
    }

    void theHeaderLendsItsControls()
    {
        DeskLayout *desk = openDesk();
        for (const QString &name : {u"customerField"_s, u"deliveryChip"_s, u"historyChip"_s}) {
            // The control must sit inside the desk and be visible, not merely exist somewhere in
            // the window.
            QWidget *part = find<QWidget>(name);
            QVERIFY2(part && desk->isAncestorOf(part) && part->isVisible(), qPrintable(name));
        }
        // The read-only box cuts the name to its width on the desk, not to a hidden header's.
        auto *box = find<QLabel>(u"customerBox"_s);
        QTRY_COMPARE(box->text(), u"Μάρκετ Αλφα"_s);
        // The history chip asks for the customer's history.
        std::optional<Customer> asked;
        // Stands in for the history screen: it notes the customer it was asked for and returns at
        // once. It refers to a local variable, so it is taken out of the registry at the end of
        // the test.
        ScreenRegistry::instance().add(Screen::customerHistory, [&asked](ScreenRequest request) -> QCoro::Task<QVariant> {
            asked = request.customer;
            co_return QVariant();
        });
        QTest::mouseClick(find<QAbstractButton>(u"historyChip"_s), Qt::LeftButton);
        QTRY_VERIFY(asked.has_value());
        QCOMPARE(asked->code, u"1024"_s);
        ScreenRegistry::instance().remove(Screen::customerHistory);
    }

    // The two red lines of the fixture and three added ones make five. The banner gives the full
    // count but quotes only the first three, with an ellipsis for the rest.
    void bannerOfRedLines()
    {
        auto order = order_page_fixture::order(*m_state);
        order->mail.lines += {u"Χυμός πορτοκάλι 1lt 4 κιβ"_s, u"Ζάχαρη λευκή 1kg 2 κιβ"_s, u"Αλάτι θαλασσινό 500g 1 κιβ"_s};
        openDesk(order);
        // The red lines are read after the page shows, so the count is waited for before the text
        // is compared.
        QTRY_COMPARE(m_page->controller().missLines().size(), 5);
        auto *banner = find<QLabel>(u"missText"_s);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(),
                 u"5 γραμμές του email (κόκκινες) μοιάζουν με είδη αλλά δεν πέρασαν: «Ποτήρια χάρτινα 250ml 5 τεμ», "
                 u"«Καλαμάκια 3 κιβ», «Χυμός πορτοκάλι 1lt 4 κιβ» …. Πατήστε την κόκκινη γραμμή στο email για να "
                 u"διαλέξετε είδος."_s);
    }

    // The field and the order follow each other until the field has the focus; from then on
    // changes from outside no longer overwrite what is being typed.
    void orderNumberField()
    {
        openDesk();
        auto *field = find<QLineEdit>(u"orderNo"_s);
        QCOMPARE(field->text(), u"17"_s);
        // Until the clerk places the cursor there, the field follows the order.
        m_order->orderNo = u"18"_s;
        m_state->touch(AppState::Area::openOrder);
        QCOMPARE(field->text(), u"18"_s);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, u" 9 "_s);
        // The order gets the text without outer blanks, while the field keeps them: " 9 " typed
        // after 18 leaves "18 9 " in the field and "18 9" in the order. Trimming the field itself
        // would swallow a blank just typed between two words.
        QCOMPARE(m_order->orderNo, u"18 9"_s);
        m_order->orderNo = u"20"_s;
        m_state->touch(AppState::Area::openOrder);
        // The order now says 20, but the focused field keeps what the clerk typed.
        QCOMPARE(field->text(), u"18 9 "_s);
    }

    // The send actions: enabled with rows and an operation to start, off while
    // busy; Pylon without its settings explains instead.
    void sendActions()
    {
        openDesk();
        // The page lends the desk its sending.
        QVERIFY(find<QPushButton>(u"export"_s)->isEnabled());
        int exports = 0;
        bool busy = false;
        // The second desk gets operations of the test's own, so a click only raises a counter and
        // the busy state can be switched at will.
        DeskParts parts;
        parts.exportOrder = [&exports] { ++exports; };
        parts.busy = [&busy] { return busy; };
        auto *desk = new DeskLayout(m_page->controller(), m_page->screen(), parts);
        desk->setObjectName(u"secondDesk"_s);
        m_page->body()->layout()->addWidget(desk);
        // Searched from the second desk, because the page's first desk has a button of the same
        // name.
        auto *exportButton = desk->findChild<QPushButton *>(u"export"_s);
        QVERIFY(exportButton->isEnabled());
        exportButton->click();
        QCOMPARE(exports, 1);
        busy = true;
        // Changing busy tells nobody; touch() makes the desk ask again and update its buttons.
        m_state->touch(AppState::Area::openOrder);
        QVERIFY(!exportButton->isEnabled());
        busy = false;
        m_order->rows.clear();
        m_state->touch(AppState::Area::openOrder);
        QVERIFY(!exportButton->isEnabled());
        // This desk was given no Pylon operation, and by now the order has no rows either.
        QVERIFY(!desk->findChild<QPushButton *>(u"pylon"_s)->isEnabled());
    }

    void pylonNotSetUp()
    {
        openDesk();
        find<QPushButton>(u"pylon"_s)->click();
        platform::ui::Overlay *dialog = shownOverlay(u"infoDialog"_s);
        // Looked up again on each poll, so the pointer ends up on the dialog once it is visible.
        QTRY_VERIFY((dialog = shownOverlay(u"infoDialog"_s)));
        QCOMPARE(static_cast<platform::ui::Dialog *>(dialog)->titleLabel()->text(), u"Pylon"_s);
    }

    // The four buttons stay clickable without a selection; each reports the same hint through
    // onStatus instead of acting, which makes four messages.
    void toolbarWithoutSelection()
    {
        openDesk();
        for (const QString &name : {u"changeItem"_s, u"quantity"_s, u"toggleUnit"_s, u"confirm"_s})
            find<QPushButton>(name)->click();
        QTRY_COMPARE(m_statuses.size(), 4);
        QCOMPARE(m_statuses.first(), u"Διαλέξτε πρώτα μια γραμμή του πίνακα."_s);
        // With a row the unit switch works on it.
        m_page->controller().pick(0);
        find<QPushButton>(u"toggleUnit"_s)->click();
        // Row 0 was ordered in boxes, so switching its unit gives pieces.
        QCOMPARE(m_order->rows.at(0).unit, u"ΤΕΜ"_s);
    }

    // The "more" menu: the written products only for a transferred order, the
    // office mail only with an office address, off without rows.
    void moreMenu_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("office");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("officeEnabled");
        // The empty entry is an action without text, as a menu separator has.
        const QStringList common{u"Προσθήκη είδους"_s, u"Διαγραφή γραμμής (Delete)"_s, QString(), u"Κείμενο email"_s};
        // Without an office address the menu has no office item, so the false for officeEnabled is
        // not compared in this row or the next.
        QTest::newRow("mail") << u"m:7"_s << QString() << true << common << false;
        QTest::newRow("transferred order") << u"scan:suite_5.repeat"_s << QString() << true
                                           << QStringList{u"Γράψε τα προϊόντα"_s} + common << false;
        QTest::newRow("office address, no rows")
            << u"m:7"_s << u"office@alfa.gr"_s << false << common + QStringList{u"Αποστολή στο γραφείο (email)"_s}
            << false;
    }

    void moreMenu()
    {
        QFETCH(QString, id);
        QFETCH(QString, office);
        QFETCH(bool, rows);
        // Set before the page opens, like the other settings the tests change.
        m_state->settings.officeEmail = office;
        auto order = order_page_fixture::order(*m_state, id);
        if (!rows)
            order->rows.clear();
        openDesk(order);
        find<QPushButton>(u"more"_s)->click();
        QMenu *menu = nullptr;
        // The menu is looked up on each poll and must also be visible, as it may not exist right
        // after the click.
        QTRY_VERIFY((menu = m_page->findChild<QMenu *>(u"moreMenu"_s)) && menu->isVisible());
        QStringList items;
        for (const QAction *action : menu->actions())
            items.append(action->text());
        QTEST(items, "items");
        // The office item, when there is one, is the last in the menu.
        if (!office.isEmpty())
            QTEST(menu->actions().constLast()->isEnabled(), "officeEnabled");
        menu->close();
    }

    // In the sheet only a red line reacts: with its choice.
    void mailSheetTaps()
    {
        openDesk();
        // Started without waiting for its end, so the test can go on and click inside the sheet
        // while it is open.
        m_page->run(m_page->showEmail());
        platform::ui::Overlay *sheet = nullptr;
        QTRY_VERIFY((sheet = shownOverlay(u"bottomSheet"_s)));
        QCOMPARE(sheet->findChild<QLabel *>(u"sheetHeading"_s)->text(),
                 u"Από: Μάρκετ Αλφα <orders@alfa.gr>\nΘέμα: Παραγγελία 17"_s);
        auto *view = sheet->findChild<QListView *>(u"mailLines"_s);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        // An absence cannot be polled for, so the event loop gets a moment in which a dialog would
        // have come up.
        QTest::qWait(20);
        QVERIFY(!shownOverlay(u"lineDialog"_s));
        QCOMPARE(m_page->controller().selected(), std::nullopt);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(5, 0)).center());
        QTRY_VERIFY(shownOverlay(u"lineDialog"_s));
    }

    // The sender line is left out when both name and address are missing. With the address alone
    // the blank before the bracket remains, hence the two spaces after the colon.
    void mailSheetHeading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("heading");
        QTest::newRow("name and address") << u"Νίκος"_s << u"n@kava.gr"_s << u"Από: Νίκος <n@kava.gr>\nΘέμα: Π"_s;
        QTest::newRow("name only") << u"Νίκος"_s << QString() << u"Από: Νίκος\nΘέμα: Π"_s;
        QTest::newRow("address only") << QString() << u"n@kava.gr"_s << u"Από:  <n@kava.gr>\nΘέμα: Π"_s;
        QTest::newRow("neither") << QString() << QString() << u"Θέμα: Π"_s;
    }

    void mailSheetHeading()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        MailRead mail;
        mail.name = name;
        mail.from = from;
        mail.subject = u"Π"_s;
        // The namespace is needed: inside the class the plain name means this test method, which
        // hides the function under test.
        QTEST(order_intake::mailSheetHeading(mail), "heading");
    }

    void attachmentsChipNeverOnAScan_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("chip");
        QTest::newRow("mail") << u"m:7"_s << true;
        QTest::newRow("scan") << u"scan:2026-03-02_0932.jpg"_s << false;
    }

    // Both orders claim to have attachments, so only the kind of id decides. The chip and the
    // button for deleting a scan exclude each other here: a mail has the first, a scan the second.
    void attachmentsChipNeverOnAScan()
    {
        QFETCH(QString, id);
        auto order = order_page_fixture::order(*m_state, id);
        order->header.hasAttachments = true;
        openDesk(order);
        // The widget must not exist at all for a scan; being hidden would not be enough, since the
        // search finds hidden widgets too.
        QTEST(find<QWidget>(u"attachments"_s) != nullptr, "chip");
        QCOMPARE(find<QWidget>(u"deleteScan"_s) != nullptr, id.startsWith(u"scan:"_s));
    }
};

TESSARO_TEST_MAIN(DeskLayoutTest)
#include "test_desk_layout.moc"
