// The order page on screen over a real state: its dialogs, the desk item
// picker by keyboard, the row editor in its sheet, the undo of a line marked
// as not an item, the inactive badge and the waiting screen, driven with
// keys and clicks.
#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/engine/text.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/desk_item_picker.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/row_editor.h"
#include "order_intake/ui/pickers.h"
#include "platform/ui/chips.h"
#include "platform/ui/durations.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/spinner.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/order_screen_test.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

namespace {

enum class Layout { desk, tablet, phone };

// Types the text key by key (Greek included).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void replaceText(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, text);
}

QStringList codesOf(const DeskItemPicker &picker)
{
    QStringList codes;
    for (int row = 0; row < picker.model().rowCount(); ++row)
        codes.append(picker.model().item(row)->code);
    return codes;
}

} // namespace

class OrderPageTest : public OrderScreenTest
{
    Q_OBJECT

private:
    // The page for the order in the layout's place: embedded in the home
    // page (desk, tablet) or pushed on the page stack (phone).
    OrderPage *openPage(Layout layout, std::shared_ptr<Order> given = {})
    {
        m_order = given ? given : order_page_fixture::order(*m_state);
        OrderPage::Hooks hooks;
        if (layout != Layout::phone)
            hooks.onClose = [this] { ++m_closed; };
        hooks.onStatus = [this](const QString &text) { m_statuses.append(text); };
        auto *page = new OrderPage(*m_state, m_order->header, m_order, hooks, layout == Layout::tablet);
        if (layout == Layout::phone)
            m_stack->open(page);
        else
            m_home->layout()->addWidget(page);
        if (!QTest::qWaitFor([page] { return !page->controller().missLines().isEmpty(); }))
            qWarning("the red lines did not come");
        return page;
    }

    template<class T>
    T *shown(const QString &name = {})
    {
        T *widget = nullptr;
        const auto visible = [&] {
            for (T *candidate : m_window->findChildren<T *>(name)) {
                if (candidate->isVisible())
                    widget = candidate;
            }
            return widget != nullptr;
        };
        if (!QTest::qWaitFor(visible))
            qWarning("nothing shown");
        return widget;
    }

    std::optional<QString> learned(const QString &src) const
    {
        return m_state->store.learnedCode(m_order->customer->name, norm(src));
    }

    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr;
    std::shared_ptr<Order> m_order;
    int m_closed = 0;
    QStringList m_statuses;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        startScreen();
        std::tie(m_stack, m_home) = screen_fixture::stackedHome(m_window.get());
        // Widgets added to a shown window show once events are processed.
        QTRY_VERIFY(m_home->isVisible());
        m_closed = 0;
        m_statuses.clear();
    }

    void cleanup()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void deskPickerByKeyboard()
    {
        OrderPage *page = openPage(Layout::desk);
        page->controller().pick(1);
        page->run(page->controller().changeItem());
        auto *dialog = shown<platform::ui::Overlay>(u"itemDialog"_s);
        QVERIFY(dialog);
        auto *picker = dialog->findChild<DeskItemPicker *>();
        QCOMPARE(picker->searchField()->text(), u"Σιροπι καραμελα 3"_s);
        QTRY_VERIFY(picker->searchField()->hasFocus());
        replaceText(picker->searchField(), u"σιρ"_s);
        QCOMPARE(codesOf(*picker), (QStringList{u"S100"_s, u"S101"_s, u"S102"_s}));
        QCOMPARE(picker->countLabel()->text(), u"3 είδη"_s);
        QCOMPARE(picker->highlighted(), 0);
        // The highlight moves within the list and stops at both ends.
        QTest::keyClick(picker->searchField(), Qt::Key_Up);
        QCOMPARE(picker->highlighted(), 0);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QCOMPARE(picker->highlighted(), 2);
        QTest::keyClick(picker->searchField(), Qt::Key_Up);
        QCOMPARE(picker->highlighted(), 1);
        // Typing starts again at the first line.
        typeText(picker->searchField(), u"όπι"_s);
        QCOMPARE(picker->highlighted(), 0);
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QTRY_COMPARE(m_order->rows.at(1).code, u"S102"_s);
        QCOMPARE(m_order->rows.at(1).how, u"χειροκίνητα"_s);
        QTRY_COMPARE(learned(u"Σιροπι καραμελα 3"_s), std::optional(u"S102"_s));
    }

    void deskPickerWithoutResultsAndInactive()
    {
        OrderPage *page = openPage(Layout::desk);
        page->run(page->controller().addRow());
        auto *dialog = shown<platform::ui::Overlay>(u"itemDialog"_s);
        auto *picker = dialog->findChild<DeskItemPicker *>();
        // An empty text lists the first active items.
        QCOMPARE(picker->model().rowCount(), 8);
        typeText(picker->searchField(), u"qqqxz"_s);
        QCOMPARE(picker->model().rowCount(), 0);
        QCOMPARE(picker->highlighted(), -1);
        QVERIFY(!picker->chooseButton()->isEnabled());
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTest::keyClick(picker->searchField(), Qt::Key_Down);
        QVERIFY(dialog->isVisible());
        replaceText(picker->searchField(), u"λικέρ καρύδα"_s);
        QCOMPARE(codesOf(*picker), QStringList{u"L201"_s});
        QTest::mouseClick(picker->inactiveBox(), Qt::LeftButton);
        QVERIFY(codesOf(*picker).contains(u"L200"_s));
        QCOMPARE(picker->countLabel()->text(), u"2 είδη (και ανενεργά)"_s);
        // A double click chooses its line at once.
        const int inactive = int(codesOf(*picker).indexOf(u"L200"_s));
        const QRect line = picker->list()->visualRect(picker->model().index(inactive, 0));
        QCOMPARE(line.height(), DeskItemPicker::rowHeight);
        // As a mouse does it: a click, then the double click.
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, line.center());
        QCOMPARE(picker->highlighted(), inactive);
        QTest::mouseDClick(picker->list()->viewport(), Qt::LeftButton, {}, line.center());
        QTRY_COMPARE(m_order->rows.size(), 5);
        QCOMPARE(m_order->rows.last().code, u"L200"_s);
        QCOMPARE(page->controller().selected(), std::optional(4));
    }

    void deskPickerCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }

    void deskPickerCloses()
    {
        QFETCH(bool, escape);
        OrderPage *page = openPage(Layout::desk);
        page->controller().pick(0);
        page->run(page->controller().changeItem());
        auto *dialog = shown<platform::ui::Overlay>(u"itemDialog"_s);
        auto *picker = dialog->findChild<DeskItemPicker *>();
        QCOMPARE(picker->findChild<QToolButton *>(u"close"_s)->toolTip(), u"Κλείσιμο"_s);
        if (escape)
            QTest::keyClick(picker->searchField(), Qt::Key_Escape);
        else
            QTest::mouseClick(picker->findChild<QToolButton *>(u"close"_s), Qt::LeftButton);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(m_order->rows.at(0).code, u"S100"_s);
        QCOMPARE(m_order->rows.at(0).score, 95);
    }

    void askForQuantity_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("qty");
        QTest::newRow("enter") << u"2.5"_s << int(Qt::Key_Return) << u"2,5"_s;
        QTest::newRow("escape") << u"7"_s << int(Qt::Key_Escape) << u"2"_s;
    }

    void askForQuantity()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, qty);
        OrderPage *page = openPage(Layout::desk);
        page->controller().pick(0);
        page->run(page->controller().changeQty());
        auto *dialog = shown<platform::ui::Dialog>(u"askDialog"_s);
        QCOMPARE(dialog->titleLabel()->text(), u"Κιβώτια"_s);
        auto *field = dialog->findChild<QLineEdit *>(u"answer"_s);
        QCOMPARE(field->text(), u"2"_s);
        QTRY_VERIFY(field->hasFocus());
        replaceText(field, typed);
        QTest::keyClick(field, Qt::Key(key));
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QTRY_COMPARE(m_order->rows.at(0).qty, qty);
    }

    void statusHintWithoutSelection()
    {
        OrderPage *page = openPage(Layout::desk);
        page->controller().confirm();
        QCOMPARE(m_statuses, QStringList{u"Διαλέξτε πρώτα μια γραμμή του πίνακα."_s});
    }

    void rowEditorInItsSheet_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("Greek") << u"el"_s << u"ΚΙΒ"_s << u"Σωστό"_s;
        QTest::newRow("English") << u"en"_s << u"BOX"_s << u"Correct"_s;
    }

    void rowEditorInItsSheet()
    {
        QFETCH(QString, language);
        QFETCH(QString, boxes);
        QFETCH(QString, confirm);
        OrderI18n::use(language);
        OrderPage *page = openPage(Layout::tablet);
        page->run(page->controller().edit(0));
        auto *editor = shown<RowEditor>();
        QVERIFY(editor);
        QCOMPARE(editor->window()->objectName(), u"bottomSheet"_s);
        QCOMPARE(editor->codeLabel()->text(), u"S100"_s);
        QCOMPARE(editor->nameLabel()->text(), u"Σιρόπι φράουλα 700ml"_s);
        QCOMPARE(editor->boxesChoice()->text(), boxes);
        QVERIFY(editor->boxesChoice()->isChecked());
        QVERIFY(!editor->piecesChoice()->isChecked());
        QCOMPARE(editor->confirmButton()->text(), confirm);
        QTest::mouseClick(editor->piecesChoice(), Qt::LeftButton);
        QVERIFY(!editor->boxesChoice()->isChecked());
        replaceText(editor->quantityField(), u"3.5"_s);
        QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_order->rows.at(0).unit, u"ΤΕΜ"_s);
        const Row &row = m_order->rows.at(0);
        QCOMPARE(row.qty, u"3,5"_s);
        QCOMPARE(row.pieces, std::optional(3.5));
        QCOMPARE(row.score, 100);
        QCOMPARE(row.how, u"διόρθωση"_s);
        QTRY_COMPARE(learned(row.src), std::optional(u"S100"_s));
    }

    void rowEditorChangesTheItem_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("dismissed") << false;
    }

    void rowEditorChangesTheItem()
    {
        QFETCH(bool, save);
        OrderPage *page = openPage(Layout::phone);
        page->run(page->controller().edit(1));
        auto *editor = shown<RowEditor>();
        QCOMPARE(editor->findChild<QLabel *>(u"source"_s)->text(), u"Ο πελάτης έγραψε: «Σιροπι καραμελα 3»"_s);
        QTest::mouseClick(editor->changeItemButton(), Qt::LeftButton);
        // The item picker takes the screen while the sheet steps aside.
        ItemPicker *picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<ItemPicker *>(m_stack->currentWidget())));
        QVERIFY(!editor->window()->isVisible());
        QCOMPARE(picker->searchField()->text(), u"Σιροπι καραμελα 3"_s);
        replaceText(picker->searchField(), u"βανίλια"_s);
        QTest::keyClick(picker->searchField(), Qt::Key_Return);
        QTRY_VERIFY(editor->window()->isVisible());
        QCOMPARE(editor->codeLabel()->text(), u"S102"_s);
        QCOMPARE(editor->confirmButton()->text(), u"Αποθήκευση"_s);
        if (save)
            QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        else
            QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QTRY_COMPARE(m_order->rows.at(1).code, save ? u"S102"_s : u"S101"_s);
        QCOMPARE(m_order->rows.at(1).score, save ? 100 : 70);
        QCOMPARE(m_order->rows.at(1).how, save ? u"διόρθωση"_s : u"λέξεις"_s);
    }

    void rowEditorDeletes()
    {
        OrderPage *page = openPage(Layout::tablet);
        page->run(page->controller().edit(3));
        auto *editor = shown<RowEditor>();
        QCOMPARE(editor->deleteButton()->text(), u"Διαγραφή"_s);
        QVERIFY(!editor->deleteButton()->toolTip().isEmpty());
        QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(m_order->rows.size(), 3);
        QVERIFY(std::none_of(m_order->rows.begin(), m_order->rows.end(),
                             [](const Row &row) { return row.code == u"W300"; }));
    }

    // Choosing a customer matches the mail again while the clerk edits a row:
    // the new rows replace the old ones, and the edit goes with its row.
    void orderReplacedWhileAnEditIsOpen()
    {
        OrderPage *page = openPage(Layout::tablet);
        page->run(page->controller().edit(0));
        auto *editor = shown<RowEditor>();
        syncAwait(m_state->reanalyze(m_order));
        m_state->touch(AppState::Area::openOrder);
        QCOMPARE(page->controller().rows().rowCount(), int(m_order->rows.size()));
        const QList<Row> matched = m_order->rows;
        replaceText(editor->quantityField(), u"9"_s);
        QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!editor || !editor->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(m_order->rows, matched);
        QVERIFY(!learned(u"Σιρόπι φράουλα 2 κιβ"_s));
    }

    void closingThePageClosesItsDialogs()
    {
        OrderPage *page = openPage(Layout::desk);
        page->controller().pick(0);
        page->run(page->controller().changeQty());
        QPointer<platform::ui::Dialog> dialog = shown<platform::ui::Dialog>(u"askDialog"_s);
        delete page;
        QVERIFY(!dialog);
        QVERIFY(!m_state->openOrder);
        QCOMPARE(m_order->rows.at(0).qty, u"2"_s);
    }

    void notAnItemUndo_data()
    {
        QTest::addColumn<bool>("inTime");
        QTest::newRow("within the window") << true;
        QTest::newRow("after the window") << false;
    }

    void notAnItemUndo()
    {
        QFETCH(bool, inTime);
        platform::ui::Durations::setScale(0.1); // an undo window of 500 ms
        OrderPage *page = openPage(Layout::desk);
        const QString line = u"Καλαμάκια 3 κιβ"_s;
        page->run(page->controller().missTap(line));
        auto *dialog = shown<platform::ui::Dialog>(u"lineDialog"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"lineTitle"_s)->text(), line);
        auto *notItem = dialog->findChild<platform::ui::ListEntry *>(u"notItem"_s);
        QCOMPARE(notItem->text(), u"Δεν είναι είδος"_s);
        QCOMPARE(notItem->toolTip(), u"Η γραμμή (π.χ. διεύθυνση) δεν θα ξαναβγεί κόκκινη, σε κανένα email."_s);
        QTest::mouseClick(notItem, Qt::LeftButton);
        platform::ui::MessageBar *bar = nullptr;
        QTRY_VERIFY((bar = platform::ui::MessageBar::current(m_window.get())));
        QCOMPARE(bar->text(), u"Η γραμμή δεν θα ξαναβγεί κόκκινη."_s);
        QCOMPARE(bar->actionButton()->text(), u"Αναίρεση"_s);
        QVERIFY(!page->controller().missLines().contains(line));
        if (inTime) {
            QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
            QTRY_VERIFY(page->controller().missLines().contains(line));
            QVERIFY(!syncAwait(m_state->isNotItem(line)));
        } else {
            QTRY_VERIFY(!platform::ui::MessageBar::current(m_window.get()));
            QVERIFY(syncAwait(m_state->isNotItem(line)));
            QVERIFY(!page->controller().missLines().contains(line));
        }
    }

    void redLineOnTheDesk()
    {
        OrderPage *page = openPage(Layout::desk);
        const QString line = u"Ποτήρια χάρτινα 250ml 5 τεμ"_s;
        page->run(page->controller().missTap(line));
        auto *dialog = shown<platform::ui::Dialog>(u"lineDialog"_s);
        auto *pick = dialog->findChild<platform::ui::ListEntry *>(u"pickItem"_s);
        QCOMPARE(pick->subtitle(), u"Μπαίνει στην παραγγελία και η εφαρμογή το μαθαίνει"_s);
        QTest::mouseClick(pick, Qt::LeftButton);
        auto *picker = shown<platform::ui::Overlay>(u"itemDialog"_s)->findChild<DeskItemPicker *>();
        QCOMPARE(picker->searchField()->text(), line);
        replaceText(picker->searchField(), u"κύπελλα"_s);
        QTest::keyClick(picker->searchField(), Qt::Key_Enter);
        QTRY_COMPARE(m_order->rows.size(), 5);
        QCOMPARE(m_order->rows.last().code, u"K400"_s);
        QCOMPARE(m_order->rows.last().qty, u"5"_s);
        QCOMPARE(page->controller().selected(), std::optional(4));
        QTRY_COMPARE(learned(line), std::optional(u"K400"_s));
    }

    void longRedLineTitleIsCut()
    {
        OrderPage *page = openPage(Layout::phone);
        const QString line = QStringList(40, u"Σιρόπι φουντούκι 700ml"_s).join(u' ');
        page->run(page->controller().missTap(line));
        auto *title = shown<QLabel>(u"lineTitle"_s);
        QCOMPARE(title->heightForWidth(title->width()), 3 * title->fontMetrics().lineSpacing());
    }

    void inactiveBadge()
    {
        OrderPage *page = openPage(Layout::desk);
        std::unique_ptr<QWidget> badge(page->inactiveBadge(2));
        auto *pill = badge->findChild<Pill *>();
        QCOMPARE(pill->text(), u"ανενεργό"_s);
        QCOMPARE(pill->kind(), PillKind::red);
        QCOMPARE(pill->toolTip(), u"Το είδος είναι ανενεργό στον κατάλογο του ERP: μάλλον δεν υπάρχει πια."_s);
        auto *link = badge->findChild<QAbstractButton *>(u"alternative"_s);
        QCOMPARE(link->text(), u"→ Λικέρ καρύδα 700 ml νέο"_s);
        QCOMPARE(link->toolTip(), u"Αλλαγή σε L201 Λικέρ καρύδα 700 ml νέο (ενεργό)"_s);
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE(m_order->rows.at(2).code, u"L201"_s);
        QCOMPARE(m_order->rows.at(2).how, u"διόρθωση"_s);
        QTRY_COMPARE(learned(u"Λικέρ καρύδα 1 κιβ"_s), std::optional(u"L201"_s));
    }

    void waitingScreen_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("read") << QString();
        QTest::newRow("failed") << u"Το email δεν διαβάστηκε:\n\nΤο μήνυμα δεν βρέθηκε."_s;
    }

    void waitingScreen()
    {
        QFETCH(QString, error);
        // The fixture's source knows no message; the gated one reads once let go.
        auto source = std::make_shared<order_page_fixture::GatedMailSource>();
        source->message.lines = {u"Σιρόπι φράουλα 2 κιβ"_s};
        if (error.isEmpty())
            m_state->source = source;
        auto *page = new OrderPage(*m_state, MailHeader{u"INBOX:5"_s, u"a@alfa.gr"_s, {}, u"Παραγγελία"_s, {}, false});
        m_stack->open(page);
        auto *waiting = page->findChild<QWidget *>(u"waiting"_s);
        auto *message = page->findChild<QLabel *>(u"waitingText"_s);
        auto *spinner = page->findChild<platform::ui::Spinner *>();
        QCOMPARE(page->findChild<QLabel *>(u"waitingTitle"_s)->text(), u"a@alfa.gr"_s);
        QVERIFY(waiting->isVisible());
        if (error.isEmpty()) {
            QCOMPARE(message->text(), u"Ανάγνωση email και συνημμένων…"_s);
            QVERIFY(spinner->isVisible());
            source->gate.deliver(true);
            QTRY_VERIFY(page->body()->isVisible());
            QVERIFY(!waiting->isVisible());
            QCOMPARE(m_state->openOrder, page->controller().order());
        } else {
            QTRY_COMPARE(message->text(), error);
            QVERIFY(!spinner->isVisible());
        }
        // The page of its own goes back.
        QTest::mouseClick(page->findChild<QToolButton *>(u"back"_s), Qt::LeftButton);
        QTRY_COMPARE(m_stack->count(), 1);
        QTRY_VERIFY(!m_state->openOrder);
    }

    void deleteScan_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("desk") << int(Layout::desk);
        QTest::newRow("phone") << int(Layout::phone);
    }

    void deleteScan()
    {
        QFETCH(int, layout);
        const QString id = syncAwait(m_state->addText(u"Σιρόπι φράουλα 2 κιβ"_s));
        OrderPage *page = openPage(Layout(layout), order_page_fixture::order(*m_state, id));
        page->run(page->controller().deleteScan());
        auto *dialog = shown<platform::ui::Dialog>(u"deleteDialog"_s);
        QCOMPARE(dialog->findChild<QLabel *>(u"dialogText"_s)->text(),
                 u"Να σβηστεί αυτή η φωτογραφία/μήνυμα από την εφαρμογή;\n\nΟι διορθώσεις που έχει μάθει η εφαρμογή "
                 u"δεν χάνονται."_s);
        auto *remove = dialog->findChild<QPushButton *>(u"delete"_s);
        QCOMPARE(remove->toolTip(), u"Σβήνει το επιλεγμένο."_s);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(m_state->scans.isEmpty());
        if (Layout(layout) == Layout::desk)
            QTRY_COMPARE(m_closed, 1);
        else
            QTRY_COMPARE(m_stack->count(), 1);
    }

    void writtenProductsDialog()
    {
        OrderPage *page = openPage(Layout::desk, order_page_fixture::order(*m_state, u"scan:suite_5.repeat"_s));
        page->run(page->controller().addWrittenProducts());
        auto *dialog = shown<platform::ui::Dialog>(u"productsDialog"_s);
        QCOMPARE(dialog->titleLabel()->text(), u"Γράψε τα προϊόντα"_s);
        auto *field = dialog->findChild<QPlainTextEdit *>(u"products"_s);
        QCOMPARE(field->placeholderText(), u"Ένα προϊόν ανά γραμμή, με ποσότητα.\nπ.χ. 2 κιβώτια νερό 500ml"_s);
        field->setPlainText(u"2 κιβώτια νερό 500ml"_s);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"match"_s), Qt::LeftButton);
        QTRY_COMPARE(m_order->rows.size(), 5);
        QCOMPARE(m_order->rows.last().code, u"W300"_s);
        QCOMPARE(page->controller().rows().rowCount(), 5);
    }
};

TESSARO_TEST_MAIN(OrderPageTest)
#include "test_order_page.moc"
