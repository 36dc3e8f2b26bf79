/*
 * Hosts one order from the reading of its mail to the finished page, and answers the controllers'
 * questions with dialogs. The constructor makes the controllers with the page as their screen
 * side; sync() shows the waiting screen until there is an order, then builds the desk or the touch
 * layout once and keeps it. Clicks start tasks in m_screen. The dialogs are awaited through
 * runOverlay(), which records them so that the destructor can remove those still open. After such
 * a wait the page may be gone, so the code reads only locals and guarded pointers.
 */
#include "order_intake/ui/order_page/order_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/pylon.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_lines_model.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/clamped_label.h"
#include "order_intake/ui/order_page/desk_item_picker.h"
#include "order_intake/ui/order_page/desk_layout.h"
#include "order_intake/ui/order_page/email_pane.h"
#include "order_intake/ui/order_page/order_header.h"
#include "order_intake/ui/order_page/order_header_controller.h"
#include "order_intake/ui/order_page/row_editor.h"
#include "order_intake/ui/order_page/send_flow.h"
#include "order_intake/ui/order_page/touch_layout.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/spinner.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using platform::ui::Dialog;
using platform::ui::Overlay;

namespace order_intake {
namespace {

constexpr std::chrono::milliseconds undoWindow{5000};

// A text link in the primary colour.
class LinkButton : public QAbstractButton
{
public:
    explicit LinkButton(const QString &text)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        QFont linkFont = font();
        linkFont.setPixelSize(13);
        linkFont.setWeight(QFont::DemiBold);
        setFont(linkFont);
    }

    // The 4 extra pixels of width are the 2 on each side that paintEvent() leaves free.
    QSize sizeHint() const override { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(4, 4); }
    // Lets a narrow layout shrink the link down to its arrow and an ellipsis; paintEvent() cuts
    // the text to whatever width is left.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(u"→ …"_s), sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(platform::ui::themeOf(this).scheme.primary);
        painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
    }
};

} // namespace

// The controllers and the waiting screen start as null and are made in the body, since they are
// given the page itself, whose members must exist by then. Their order matters: the header
// controller and the send flow take the page controller, and waitingScreen() reads the mail from
// it.
OrderPage::OrderPage(AppState &state, MailHeader mail, std::shared_ptr<Order> order, Hooks hooks, bool tablet,
                     QWidget *parent)
    : platform::ui::Page(parent)
    , m_hooks(std::move(hooks))
    , m_tablet(tablet)
    , m_controller(nullptr)
    , m_header(nullptr)
    , m_send(nullptr)
    , m_stack(new QStackedLayout(this))
    , m_waiting(nullptr)
    , m_spinner(new platform::ui::Spinner(40))
    , m_waitingText(new QLabel)
    , m_body(new QWidget)
{
    setObjectName(u"orderPage"_s);
    m_controller = new OrderPageController(state, *this, std::move(mail), std::move(order), desk(), this);
    m_header = new OrderHeaderController(*m_controller, *this, this);
    m_send = new SendFlow(*m_controller, *this, this);
    m_waiting = waitingScreen();
    m_stack->addWidget(m_waiting);
    m_body->setObjectName(u"orderBody"_s);
    // The layout installs itself on the body and stays empty until sync() adds the desk or touch
    // layout.
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_body);
    connect(m_controller, &OrderPageController::changed, this, &OrderPage::sync);
    // The order may have been passed in ready, so the right screen is chosen now and not at the
    // first signal.
    sync();
}

// Takes everything down by hand. Left to Qt, the children would be deleted only after the page's
// own members were gone, while dialogs, layouts and controllers still refer to them.
OrderPage::~OrderPage()
{
    // Closed first, before the widgets and controllers that its tasks work with are deleted.
    m_screen.close();
    // Overlays that are gone already have become null here, and deleting null does nothing.
    for (const QPointer<Overlay> &overlay : std::as_const(m_overlays))
        delete overlay;
    // The page's widgets go before the controller, which releases the order.
    delete m_waiting;
    // The layouts inside use the send flow and the header controller through their callbacks, so
    // the body goes before both; these in turn refer to the page controller, which goes last.
    delete m_body;
    delete m_send;
    delete m_header;
    delete m_controller;
}

// Builds the screen seen while the mail is read, or when reading failed. The spinner and the text
// are members because sync() switches them between the two cases.
QWidget *OrderPage::waitingScreen()
{
    auto *screen = new QWidget;
    screen->setObjectName(u"waiting"_s);
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 16, 8);
    bar->setSpacing(8);
    // A page of its own can go back; an embedded one is closed by its window.
    if (!m_hooks.onClose) {
        auto *back = new platform::ui::IconButton(u"arrow_back"_s, order_intake::tr(u"Πίσω"_s));
        back->setObjectName(u"back"_s);
        connect(back, &QToolButton::clicked, this, [this] { closePage(); });
        bar->addWidget(back);
    }
    const MailHeader &mail = m_controller->mail();
    // A sender without a name is shown by the address.
    auto *title = new QLabel(mail.name.isEmpty() ? mail.from : mail.name);
    title->setObjectName(u"waitingTitle"_s);
    title->setProperty("role", u"subtitle"_s);
    bar->addWidget(fullText(title->text(), title), 1);
    layout->addLayout(bar);
    layout->addStretch(1);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    m_waitingText->setObjectName(u"waitingText"_s);
    m_waitingText->setAlignment(Qt::AlignCenter);
    m_waitingText->setWordWrap(true);
    // Lets the clerk select and copy the failure text that sync() puts here.
    m_waitingText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_waitingText->setContentsMargins(24, 0, 24, 0);
    layout->addWidget(m_waitingText);
    layout->addStretch(1);
    return screen;
}

// Gathers what the desk layout needs from the page: the header's three widgets, placed by the
// layout itself, and callbacks for the hint, the busy state and the actions. The values go in by
// position and must follow the order of the fields in DeskParts. The callbacks use m_header and
// m_send, which is why the destructor deletes the layout before them.
DeskParts OrderPage::deskParts()
{
    // The header stays behind as a hidden child of the body and keeps updating the parts it has
    // lent.
    OrderHeader *header = lendingHeader(m_body);
    return {header->customerField(),
            header->deliveryChip(),
            header->historyChip(),
            [this] { return m_header->hint(); },
            [this] { return m_send->busy(); },
            [this] { m_screen.run(m_send->send(false)); },
            [this] { m_screen.run(m_send->exportOrder()); },
            [this] { m_screen.run(sendPylon()); },
            [this] { m_screen.run(showText()); }};
}

QCoro::Task<> OrderPage::sendPylon()
{
    // Checked before the send flow is entered: without a usable connection the clerk is told where
    // to set it up, and nothing is started.
    if (!Pylon::ready(m_controller->state().settings.pylon)) {
        co_await info(u"Pylon"_s,
                      order_intake::tr(u"Ορίστε πρώτα τη σύνδεση στις ⚙ Ρυθμίσεις → «Σύνδεση με Pylon»."_s));
        co_return;
    }
    co_await m_send->sendPylon();
}

OrderHeader *OrderPage::lendingHeader(QWidget *parent)
{
    auto *header = new OrderHeader(*m_header, m_screen, parent);
    // Hidden explicitly, as Qt would otherwise show it together with its parent, over the layout
    // that has taken its parts.
    header->hide();
    connect(header, &OrderHeader::historyRequested, this,
            [this](const Customer &customer) { m_screen.run(openHistory(customer)); });
    return header;
}

// Holds the customer by value: the signal passes a reference, which need not last until the screen
// has opened.
QCoro::Task<> OrderPage::openHistory(Customer customer)
{
    co_await ScreenRegistry::instance().open(Screen::customerHistory,
                                             {this, &m_controller->state(), QString(), {}, std::move(customer)});
}

void OrderPage::sync()
{
    // An order takes precedence over a read error. The signal comes many times in an order's life,
    // so each layout is built only when its pointer is still null; building again would stack a
    // second one in the body.
    if (m_controller->order()) {
        if (desk() && !m_desk) {
            m_desk = new DeskLayout(*m_controller, m_screen, deskParts());
            m_body->layout()->addWidget(m_desk);
            // The desk layout gets the hint and the busy state only as callbacks, which cannot
            // announce a change. These connections make it read them again.
            connect(m_header, &OrderHeaderController::changed, m_desk, &DeskLayout::sync);
            connect(m_send, &SendFlow::busyChanged, m_desk, &DeskLayout::sync);
        } else if (!desk() && !m_touch) {
            m_touch = new TouchLayout(*this, m_body);
            m_body->layout()->addWidget(m_touch);
        }
        m_stack->setCurrentWidget(m_body);
        return;
    }
    // Without an order the mail is either still being read or could not be read; the error's
    // presence tells which, and hides the spinner.
    const std::optional<QString> &error = m_controller->readError();
    m_spinner->setVisible(!error);
    m_waitingText->setText(error ? trf(u"Το email δεν διαβάστηκε:\n\n{0}"_s, {*error})
                                 : order_intake::tr(u"Ανάγνωση email και συνημμένων…"_s));
    m_stack->setCurrentWidget(m_waiting);
}

// Makes the red pill for a row whose item is inactive, followed by a link to an active replacement
// when the controller knows one. The link remembers the row by its position, so a badge must not
// outlive a change in the order of the rows.
QWidget *OrderPage::inactiveBadge(int row)
{
    auto *badge = new QWidget;
    badge->setObjectName(u"inactiveBadge"_s);
    auto *layout = new QHBoxLayout(badge);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *pill = new Pill(order_intake::tr(u"ανενεργό"_s), PillKind::red);
    platform::ui::setTip(
        pill, order_intake::tr(u"Το είδος είναι ανενεργό στον κατάλογο του ERP: μάλλον δεν υπάρχει πια."_s));
    layout->addWidget(pill);
    if (const ItemPtr alternative = m_controller->alternativeFor(row)) {
        auto *link = new LinkButton(u"→ "_s + alternative->name);
        link->setObjectName(u"alternative"_s);
        platform::ui::setTip(link, trf(u"Αλλαγή σε {0} {1} (ενεργό)"_s, {alternative->code, alternative->name}));
        // The drawn text may be cut down to the arrow, so assistive tools get the whole sentence
        // with code and name.
        link->setAccessibleName(link->toolTip());
        connect(link, &QAbstractButton::clicked, this, [this, row] { m_screen.run(m_controller->takeAlternative(row)); });
        // The link takes the remaining width, so that a long name is shortened only when there is
        // no room.
        layout->addWidget(link, 1);
    }
    return badge;
}

// Shows an overlay, waits for its result and then disposes of it. The dialogs here go through it,
// because the destructor can remove only overlays listed in m_overlays.
QCoro::Task<int> OrderPage::runOverlay(Overlay *overlay)
{
    // Entries of overlays deleted since the last call have turned null; dropping them keeps the
    // list from growing with each dialog.
    m_overlays.removeAll(nullptr);
    m_overlays.append(overlay);
    // The overlay can be deleted during the wait, for example with the page, so it is looked at
    // again only through this pointer. No member of the page is used after the wait for the same
    // reason.
    const QPointer<Overlay> guard(overlay);
    const int result = co_await overlay->run();
    if (guard)
        guard->deleteLater();
    // Deletion was only scheduled above: the wait may end inside one of the overlay's own signals,
    // and callers such as ask() still read their field after this returns.
    co_return result;
}

// Asks for a single line of text. An empty answer confirmed with OK comes back as an empty string,
// while cancelling gives none, so callers can tell the two apart.
QCoro::Task<std::optional<QString>> OrderPage::ask(QString title, QString label, QString text)
{
    auto *dialog = new Dialog(this, title);
    dialog->setObjectName(u"askDialog"_s);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *caption = new QLabel(label);
    caption->setProperty("role", u"caption"_s);
    layout->addWidget(caption);
    auto *field = new QLineEdit(text);
    field->setObjectName(u"answer"_s);
    field->setAccessibleName(label);
    // Only suggests a number keyboard on touch devices. It checks nothing, so the caller must be
    // ready for other text.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setMinimumWidth(200);
    field->setMaximumWidth(420);
    layout->addWidget(field);
    dialog->setBody(box);
    dialog->setPreferredWidth(468);
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    dialog->addAction(u"OK"_s, QDialog::Accepted, true)->setObjectName(u"ok"_s);
    field->setFocus();
    // The field belongs to the dialog and would dangle if that were deleted during the wait.
    const QPointer<QLineEdit> answer(field);
    const int result = co_await runOverlay(dialog);
    if (result != QDialog::Accepted || !answer)
        co_return std::nullopt;
    co_return answer->text();
}

QCoro::Task<> OrderPage::info(QString title, QString text)
{
    auto *dialog = new Dialog(this, title);
    dialog->setObjectName(u"infoDialog"_s);
    dialog->setText(text);
    dialog->addAction(u"OK"_s, QDialog::Accepted, true)->setFocus();
    co_await runOverlay(dialog);
}

// Passes on the task of the variant that fits the form: a dialog over the page on the desk, a
// picker page elsewhere.
QCoro::Task<ItemPtr> OrderPage::chooseItem(QString query)
{
    if (desk())
        return itemDialog(std::move(query));
    return itemPage(std::move(query));
}

QCoro::Task<ItemPtr> OrderPage::itemDialog(QString query)
{
    auto *dialog = new Overlay(this, Overlay::Placement::centre, true);
    dialog->setObjectName(u"itemDialog"_s);
    dialog->setPreferredWidth(960);
    auto *picker = new DeskItemPicker(m_controller->state(), query);
    // Shared by the handler and this coroutine, so the choice does not depend on the dialog's
    // life. It stays null when the dialog is closed without one, and that null is the result.
    auto chosen = std::make_shared<ItemPtr>();
    connect(picker, &DeskItemPicker::chosen, dialog, [dialog, chosen](const ItemPtr &item) {
        *chosen = item;
        // Accepting ends the wait in runOverlay(), so the item has to be stored before it.
        dialog->accept();
    });
    connect(picker, &DeskItemPicker::closeRequested, dialog, &QDialog::reject);
    dialog->setContent(picker);
    picker->setFocus();
    co_await runOverlay(dialog);
    co_return *chosen;
}

// Picks an item on a page of its own. When called from the row editor, that editor's overlay is
// hidden meanwhile and shown again afterwards, whether or not an item was picked.
QCoro::Task<ItemPtr> OrderPage::itemPage(QString query, QPointer<Overlay> over)
{
    const std::optional<Catalog> &catalog = m_controller->state().catalog;
    // Without a catalogue there is nothing to search, so no page opens and the result is the same
    // null as for no choice.
    if (!catalog)
        co_return ItemPtr();
    if (over)
        over->hide();
    const ItemPtr item = co_await ItemPicker::pick(this, catalogSearch(*catalog), query);
    // Tested anew, because the overlay may have been deleted while the picker was open.
    if (over)
        over->show();
    co_return item;
}

QCoro::Task<std::optional<RowEdit>> OrderPage::editRow(Row row)
{
    // The editor needs a way to reach its overlay, yet the overlay can be made only around the
    // finished editor. This shared pointer is handed to the callback empty and filled once the
    // overlay exists; the callback reads it only when an item is searched.
    auto editorOverlay = std::make_shared<QPointer<Overlay>>();
    auto *editor = new RowEditor(std::move(row), [this, editorOverlay](QString query) {
        return itemPage(std::move(query), *editorOverlay);
    });
    Overlay *overlay = nullptr;
    if (desk()) {
        overlay = new Overlay(this, Overlay::Placement::centre, true);
        overlay->setObjectName(u"rowEditorDialog"_s);
        overlay->setPreferredWidth(520);
        overlay->setContent(editor);
    } else {
        // On touch the same editor sits in a sheet from the bottom edge; the rest of the method
        // does not depend on which one it is.
        overlay = platform::ui::bottomSheet(this, editor);
    }
    *editorOverlay = overlay;
    connect(editor, &RowEditor::finished, overlay, &QDialog::accept);
    editor->setFocus();
    const QPointer<RowEditor> result(editor);
    // Dismissing the overlay drops the edit. An accepted one is read from the editor, which lives
    // on until the deferred deletion.
    if (co_await runOverlay(overlay) != QDialog::Accepted || !result)
        co_return std::nullopt;
    co_return result->result();
}

// Asks what a red line is. The two entries close the dialog with result codes of their own, which
// are turned back into a LineChoice at the end.
QCoro::Task<std::optional<LineChoice>> OrderPage::chooseForLine(QString line)
{
    auto *dialog = new Dialog(this, QString());
    dialog->setObjectName(u"lineDialog"_s);
    // The mail line itself serves as the heading, cut to three lines, so the dialog's own title
    // would be an empty row.
    dialog->titleLabel()->hide();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *title = new ClampedLabel(line, 3);
    title->setObjectName(u"lineTitle"_s);
    title->setProperty("role", u"subtitle"_s);
    layout->addWidget(title);
    layout->addSpacing(8);
    const struct
    {
        LineChoice choice;
        const char16_t *icon;
        const char16_t *title;
        const char16_t *subtitle;
    } entries[] = {
        {LineChoice::pickItem, u"search", u"Διάλεξε είδος…", u"Μπαίνει στην παραγγελία και η εφαρμογή το μαθαίνει"},
        {LineChoice::notItem, u"block", u"Δεν είναι είδος",
         u"Π.χ. διεύθυνση ή υπογραφή: δεν θα ξαναβγεί κόκκινη, σε κανένα email"},
    };
    for (const auto &entry : entries) {
        auto *choice = new platform::ui::ListEntry(QString::fromUtf16(entry.icon),
                                                   order_intake::tr(QString::fromUtf16(entry.title)),
                                                   order_intake::tr(QString::fromUtf16(entry.subtitle)));
        choice->setObjectName(entry.choice == LineChoice::pickItem ? u"pickItem"_s : u"notItem"_s);
        tipped(choice->text(), choice);
        // QDialog uses 0 for rejected and 1 for accepted, so the choices start above them: a
        // choice of value 0 closes with 0 + 1 + 1 = 2.
        const int result = QDialog::Accepted + 1 + int(entry.choice);
        connect(choice, &QAbstractButton::clicked, dialog, [dialog, result] { dialog->done(result); });
        layout->addWidget(choice);
    }
    dialog->setBody(box);
    // Undoes the shift: 2 becomes 0 again, while a rejected dialog gives 0 - 1 - 1 = -2, which is
    // no choice and ends as none.
    const int result = co_await runOverlay(dialog) - QDialog::Accepted - 1;
    if (result == int(LineChoice::pickItem) || result == int(LineChoice::notItem))
        co_return LineChoice(result);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> OrderPage::writeProducts()
{
    auto *dialog = new Dialog(this, order_intake::tr(u"Γράψε τα προϊόντα"_s));
    dialog->setObjectName(u"productsDialog"_s);
    auto *field = new QPlainTextEdit;
    field->setObjectName(u"products"_s);
    field->setPlaceholderText(order_intake::tr(u"Ένα προϊόν ανά γραμμή, με ποσότητα.\nπ.χ. 2 κιβώτια νερό 500ml"_s));
    // The field's height follows the font, between 5 and 10 lines plus 24 pixels: a spacing of 16
    // gives 104 to 184. Longer lists scroll.
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(5 * line + 24);
    field->setMaximumHeight(10 * line + 24);
    field->setMaximumWidth(560);
    dialog->setBody(field);
    dialog->setPreferredWidth(608);
    dialog->addAction(order_intake::tr(u"Ακύρωση"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    dialog->addAction(order_intake::tr(u"Αντιστοίχιση με κατάλογο"_s), QDialog::Accepted, true)
        ->setObjectName(u"match"_s);
    field->setFocus();
    const QPointer<QPlainTextEdit> text(field);
    if (co_await runOverlay(dialog) != QDialog::Accepted || !text)
        co_return std::nullopt;
    // Returned just as typed, with blank lines and possibly empty; only cancelling gives none.
    co_return text->toPlainText();
}

QCoro::Task<bool> OrderPage::confirmDeleteScan()
{
    auto *dialog = new Dialog(this, order_intake::tr(u"Διαγραφή"_s));
    dialog->setObjectName(u"deleteDialog"_s);
    dialog->setText(order_intake::tr(u"Να σβηστεί αυτή η φωτογραφία/μήνυμα από την εφαρμογή;\n\nΟι διορθώσεις "
                                     u"που έχει μάθει η εφαρμογή δεν χάνονται."_s));
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    QPushButton *remove = dialog->addAction(order_intake::tr(u"Διαγραφή"_s), QDialog::Accepted, true);
    remove->setObjectName(u"delete"_s);
    tipped(remove->text(), remove);
    // Only the delete button counts as consent; cancelling or closing the dialog in another way
    // gives false.
    co_return co_await runOverlay(dialog) == QDialog::Accepted;
}

QCoro::Task<> OrderPage::showText()
{
    const std::shared_ptr<Order> order = m_controller->order();
    if (!order)
        co_return;
    auto *dialog = new Overlay(this, Overlay::Placement::centre, true);
    dialog->setObjectName(u"textDialog"_s);
    dialog->setPreferredWidth(900);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 12, 20);
    layout->setSpacing(8);
    layout->addLayout(closableHeading(order_intake::tr(u"Κείμενο που διαβάστηκε"_s), u"subtitle"_s,
                                      [dialog] { dialog->reject(); }));
    // The text is copied into the field when the dialog opens, so later changes to the order do
    // not show in it.
    auto *text = new QPlainTextEdit(order->mail.lines.join(u'\n'));
    text->setObjectName(u"mailText"_s);
    text->setReadOnly(true);
    text->setFont(platform::ui::monoFont(13));
    layout->addWidget(text, 1);
    box->setFixedHeight(600);
    dialog->setContent(box);
    co_await runOverlay(dialog);
}

QCoro::Task<> OrderPage::showEmail()
{
    // This share lasts through the wait below. The lines model is given only a bare pointer to the
    // order, which must stay valid while the sheet is open even if the page lets the order go.
    const std::shared_ptr<Order> order = m_controller->order();
    if (!order)
        co_return;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 0, 20, 16);
    layout->setSpacing(10);
    auto *heading = new QLabel(mailSheetHeading(order->mail));
    heading->setObjectName(u"sheetHeading"_s);
    heading->setProperty("role", u"caption"_s);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto *legend = new QLabel(order_intake::tr(u"πράσινο: είδος · κίτρινο: έλεγχος · κόκκινο: δεν βρέθηκε"_s));
    legend->setProperty("role", u"caption"_s);
    layout->addWidget(legend);
    auto *divider = new QFrame;
    divider->setProperty("divider", true);
    layout->addWidget(divider);
    // Owned by the sheet's content, so it is deleted together with the view that shows it.
    auto *lines = new MailLinesModel(content);
    lines->setOrder(order.get(), m_controller->missLines());
    QListView *view = mailLinesView(lines, false);
    // Only a red line reacts in the sheet: the choice for it.
    connect(view, &QListView::clicked, this, [this, lines](const QModelIndex &index) {
        if (lines->state(index.row()) == LineState::missing)
            m_screen.run(m_controller->missTap(index.data().toString().trimmed()));
    });
    layout->addWidget(view, 1);
    // Three quarters of the window, measured once on opening: a window 800 high gives a sheet of
    // 600, and resizing it later does not change that.
    content->setFixedHeight(window()->height() * 3 / 4);
    co_await runOverlay(platform::ui::bottomSheet(this, content));
}

void OrderPage::offerUndo(QString text, std::function<void()> undo)
{
    platform::ui::MessageBar::show(this, text,
                                   platform::ui::MessageBar::Action{order_intake::tr(u"Αναίρεση"_s), std::move(undo)},
                                   undoWindow);
}

void OrderPage::run(QCoro::Task<> task)
{
    m_screen.run(std::move(task));
}

void OrderPage::showStatus(QString text)
{
    // The status hook is optional; without one the note is dropped.
    if (m_hooks.onStatus)
        m_hooks.onStatus(text);
}

void OrderPage::closePage()
{
    // An embedded page leaves its closing to the window through the hook; one standing alone
    // finishes itself.
    if (m_hooks.onClose)
        m_hooks.onClose();
    else
        finish();
}

} // namespace order_intake
