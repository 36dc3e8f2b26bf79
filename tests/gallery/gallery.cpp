// The screen gallery: builds every screen in its telling states over fixture
// data and writes PNGs (desktop, tablet and phone; light and dark; Greek and
// English) into the folder given (build/gallery by scripts/gallery.sh).
//   gallery <folder> [--smoke]   --smoke: one size, no files kept

#include "order_intake/app/i18n.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/state.h"
#include "order_intake/main.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/language_picker.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/not_items_dialog.h"
#include "order_intake/ui/order_page/desk_item_picker.h"
#include "order_intake/ui/order_page/desk_layout.h"
#include "order_intake/ui/order_page/order_header.h"
#include "order_intake/ui/order_page/order_header_controller.h"
#include "order_intake/ui/order_page/send_flow.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/assistant/ai_log_page.h"
#include "order_intake/ui/assistant/assistant_page.h"
#include "order_intake/ui/help/help_page.h"
#include "order_intake/ui/settings/backup_buttons.h"
#include "order_intake/ui/settings/desktop_settings.h"
#include "order_intake/ui/settings/update_dialog.h"
#include "order_intake/ui/transfer_import.h"
#include "order_intake/ui/settings/pylon_bridge_setup.h"
#include "order_intake/ui/settings/settings_form.h"
#include "order_intake/ui/settings/settings_page.h"
#include "order_intake/ui/settings/ai_page.h"
#include "order_intake/ui/settings/pylon_page.h"
#include "order_intake/ui/settings/relay_page.h"
#include "order_intake/ui/settings/mail_account_page.h"
#include "order_intake/ui/stats/customer_page.h"
#include "order_intake/ui/stats/picking_page.h"
#include "order_intake/ui/stats/stats_page.h"
#include "order_intake/ui/stats/voice_order_page.h"
#include "tests/order_intake/ui/scripted_recognizer.h"
#include "tests/order_intake/assistant/assistant_fixture.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/imap_peer.h"
#include "tests/support/model_stand_in.h"
#include "platform/ui/chips.h"
#include "platform/ui/durations.h"
#include "order_intake/ui/home/home_controller.h"
#include "order_intake/ui/home/home_page.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/completion.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/memory_secret_store.h"
#include "prospecting/core/app_colors.h"
#include "prospecting/core/category_icon.h"
#include "prospecting/widgets/app_theme.h"
#include "prospecting/widgets/glass.h"
#include "prospecting/widgets/gradient_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/text_style.h"
#include "tests/support/png_of.h"
#include "tests/gallery/map_gallery.h"
#include "platform/xlsx/xlsx_reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace order_intake;
using namespace Qt::StringLiterals;

namespace {

// A window size and the name it has in the files. The name also steers the shots: code compares it
// with "phone", "tablet" and "desktop" to choose a layout and the states worth showing, while
// other places go by the width. A size with a new name, such as "desktop-fhd", therefore gets the
// embedded order page but none of the extras tied to "desktop".
struct Size
{
    QString name;
    QSize size;
};

// Both strings are copied into the settings as they are by view() and into the file name by
// shoot(), so they have to be values the application itself understands.
struct Look
{
    QString theme;    // "light" or "dark"
    QString language; // "el" or "en"
};

// Lets pending work and queued resumptions run.
void settle()
{
    // One pass is not always enough: a resumed coroutine may post further events, such as a layout
    // or another resumption, that need a later pass. Five passes are a fixed bound and not a proof
    // that nothing is left, so shots that depend on a particular result use settleUntil().
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Lets work run until the condition holds (at most two seconds).
void settleUntil(const std::function<bool()> &done)
{
    // Running out of time is not reported. The caller goes on and shoots whatever is on the
    // screen, so a wrong condition shows up as a picture of the wrong state and a run that is two
    // seconds slower. The 20 ms limit on each round keeps a busy queue from delaying the next look
    // at the condition. The closing settle() lets layouts and repaints caused by the result
    // finish.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
}

// Takes the name before the address, while MailHeader holds the address before the name; keep that
// swap in mind when copying calls. The mail is dated 15 minutes back (900 seconds), so its age
// reads the same in each run, and it has no attachment.
MailHeader header(const QString &id, const QString &name, const QString &from, const QString &subject)
{
    return {id, from, name, subject, QDateTime::currentDateTime().addSecs(-900), false};
}

// A mail source that reads "slow" for ever and fails every other message.
class GallerySource final : public MailSource
{
public:
    // Lists nothing, since the shots that need mails put them straight into the state.
    QCoro::Task<QList<MailHeader>> list(int) override { co_return {}; }
    QCoro::Task<MailRead> read(QString id) override
    {
        // The completion is created here and nobody else holds it, so the coroutine stays
        // suspended and the order page keeps showing its reading state for as long as the shot
        // needs. With another id the error is thrown at once and the page shows its message.
        if (id == u"slow")
            co_await platform::ui::Completion<bool>(); // never delivered
        throw platform::AppError(u"Δεν ήταν δυνατή η σύνδεση με τον διακομιστή email (imap.alfa.gr)."_s);
    }
    QString label() const override { return u"gallery"_s; }
};

// The shared elements on one page: status labels, figures, avatars with their
// labels, chips and the language row.
QWidget *elementsPage(AppState &state, bool narrow)
{
    // The scroll area is returned without a parent, and the caller takes it over by adding it to a
    // layout. The parts made here belong to the inner page through its layouts, and that page to
    // the scroll area.
    auto *scroll = new QScrollArea;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(u"elements"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    auto *title = new QLabel(order_intake::tr(u"Εισερχόμενα"_s));
    title->setProperty("role", u"title"_s);
    layout->addWidget(title);

    auto *pills = new QGridLayout;
    pills->setSpacing(8);
    int pill = 0;
    // The placeholder is filled with 3 for each label, but only the second text has one: it
    // becomes "3 έλεγχος" and the others stay as written.
    const std::pair<QString, PillKind> kinds[] = {{u"στάλθηκε"_s, PillKind::ok},
                                                  {u"{0} έλεγχος"_s, PillKind::warn},
                                                  {u"νέα"_s, PillKind::blue},
                                                  {u"όχι παραγγελία"_s, PillKind::grey},
                                                  {u"ανενεργό"_s, PillKind::red}};
    for (const auto &[text, kind] : kinds) {
        // Three labels to a row: the fifth has index 4 and lands in row 1, column 1. The empty
        // fourth column gets the stretch afterwards, so spare width gathers at the right instead
        // of pulling the labels apart.
        pills->addWidget(new Pill(trf(text, {u"3"_s}), kind), pill / 3, pill % 3, Qt::AlignLeft);
        ++pill;
    }
    pills->setColumnStretch(3, 1);
    layout->addLayout(pills);

    auto *figures = new QGridLayout;
    figures->setSpacing(12);
    const struct
    {
        const char16_t *icon;
        const char16_t *value;
        const char16_t *label;
        QRgb color;
    } tiles[] = {{u"mark_email_unread", u"12", u"προς αποστολή", 0xFF2563C9},
                 {u"task_alt", u"5", u"σήμερα", 0xFF099250},
                 {u"rule", u"2", u"θέλουν έλεγχο", 0xFFDC6803},
                 {u"bolt", u"87%", u"αυτόματα", 0xFF7A5AF8}};
    int column = 0;
    for (const auto &tile : tiles) {
        // On a narrow page the four cards stand in one column, otherwise two by two: the last
        // card, index 3, goes to row 3 or to row 1, column 1.
        figures->addWidget(new KpiCard(QString::fromUtf16(tile.icon), QString::fromUtf16(tile.value),
                                       order_intake::tr(QString::fromUtf16(tile.label)), QColor(tile.color)),
                           narrow ? column : column / 2, narrow ? 0 : column % 2);
        ++column;
    }
    layout->addLayout(figures);

    // The ids matter as much as the texts. The endings .voice, .repeat, .msg and .jpg tell the
    // kinds of scan apart, and imap:2 and the .msg scan are the two that the Gallery constructor
    // marks as sent, so sent and unsent entries stand side by side. The last mail has no name,
    // which makes the row fall back to the address.
    const MailHeader mails[] = {
        header(u"imap:1"_s, u"Κάβα Νίκος Παπαδόπουλος"_s, u"nikos@kava.gr"_s, u"Παραγγελία Δευτέρας"_s),
        header(u"imap:2"_s, u"Μάρκετ Άλφα"_s, u"orders@alfa.gr"_s, u"ΠΑΡΑΓΓΕΛΙΑ 1024"_s),
        header(u"scan:2026-03-02_0930.voice"_s, u"Φωνή"_s, QString(), u"Φωνητική παραγγελία"_s),
        header(u"scan:2026-03-02_0931.repeat"_s, u"Καφέ Μπλε"_s, QString(), u"Ξανά την προηγούμενη"_s),
        header(u"scan:2026-03-02_0932.msg"_s, u"Viber"_s, QString(), u"Μήνυμα"_s),
        header(u"scan:2026-03-02_0933.jpg"_s, u"Φωτογραφία"_s, QString(), u"Φωτογραφία"_s),
        header(u"imap:3"_s, QString(), u"news@letters.example"_s, u"Newsletter Μαρτίου"_s),
    };
    for (const MailHeader &mail : mails) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(mailAvatar(state, mail, 42));
        auto *name = new QLabel(mail.name.isEmpty() ? mail.from : mail.name);
        name->setMinimumWidth(0);
        row->addWidget(fullText(mail.subject, name), 1);
        auto *time = new QLabel(timeAgo(mail.date));
        time->setProperty("role", u"caption"_s);
        row->addWidget(time);
        row->addWidget(mailPill(state, mail));
        layout->addLayout(row);
    }

    auto *chips = new QHBoxLayout;
    for (const QString &text : {u"Παραγγελίες"_s, u"Όλα"_s, u"Στάλθηκαν"_s}) {
        auto *chip = new platform::ui::Chip(order_intake::tr(text));
        // Compared with the Greek text, not the translated one, so the same chip is checked in
        // both languages.
        chip->setChecked(text == u"Παραγγελίες");
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    auto *field = new QLineEdit;
    field->setPlaceholderText(order_intake::tr(u"Αναζήτηση πελάτη ή θέματος"_s));
    layout->addWidget(field);
    auto *card = new QFrame;
    card->setProperty("card", true);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 4);
    cardLayout->addWidget(new LanguagePicker(state));
    layout->addWidget(card);
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// The prospecting application's shared panels and buttons in a palette and
// mode: glass cards and a pill, gradient buttons (one without an action), a
// field, chips and category icons.
QWidget *prospiraPanels(const prospecting::AppColors &colours)
{
    using namespace prospecting;
    // Returned without a parent and owned by the caller. The theme is handed to this page, not to
    // the whole application, so pages in different palettes can be built one after another.
    auto *page = new QWidget;
    platform::ui::applyTheme(page, buildTheme(colours));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(20);
    auto *title = new QLabel(u"Παλέτα «%1» · %2"_s.arg(appPaletteName(colours.palette()),
                                                        colours.light() ? u"φωτεινό"_s : u"σκούρο"_s));
    title->setProperty("role", u"title"_s);
    layout->addWidget(title);

    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    const auto muted = [](const QString &text) {
        auto *label = new QLabel(text);
        platform::ui::setInk(label, platform::ui::Ink::muted);
        return label;
    };
    auto *business = new QWidget;
    auto *businessLayout = new QVBoxLayout(business);
    businessLayout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(u"Φούρνος «Το Στάχυ» — Ερμού 42"_s);
    name->setProperty("role", u"subtitle"_s);
    businessLayout->addWidget(name);
    businessLayout->addWidget(muted(u"Αρτοποιείο · Αθήνα · τελευταία κλήση πριν από 3 ημέρες"_s));
    auto *field = new QLineEdit;
    field->setPlaceholderText(u"Σημείωση για την κλήση"_s);
    businessLayout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new GradientButton([] {}, u"Κλήση"_s, u"call"_s));
    // An empty function, where the button before it has a lambda that does nothing. That is the
    // difference between a button without an action and one with an action, and the two are placed
    // together to compare their looks.
    buttons->addWidget(new GradientButton({}, u"Αποστολή"_s, u"send"_s));
    buttons->addStretch(1);
    businessLayout->addLayout(buttons);
    // The stretch of 3 here and 2 for the icon card divides the row's spare width three to two.
    cards->addWidget(new Glass(business, 18, QMargins(20, 18, 20, 18)), 3);

    auto *icons = new QWidget;
    auto *iconsLayout = new QGridLayout(icons);
    iconsLayout->setContentsMargins(0, 0, 0, 0);
    iconsLayout->setSpacing(10);
    const QString categories[] = {u"Φούρνος"_s, u"Καφετέρια"_s, u"Πιτσαρία"_s, u"Φαρμακείο"_s, u"Συνεργείο αυτοκινήτων"_s,
                                  u"Κομμωτήριο"_s};
    int row = 0;
    for (const QString &category : categories) {
        auto *icon = new QLabel;
        // The icon is drawn in the palette's accent colour, so each palette needs its pixmaps made
        // anew; the page cannot be recoloured after it is built.
        icon->setPixmap(platform::ui::icon(categoryIcon(category, {}), 22, colours.accent()).pixmap(22, 22));
        iconsLayout->addWidget(icon, row, 0);
        iconsLayout->addWidget(new QLabel(category), row, 1);
        ++row;
    }
    iconsLayout->setColumnStretch(1, 1);
    cards->addWidget(new Glass(icons, 16, QMargins(18, 16, 18, 16)), 2);
    layout->addLayout(cards);

    auto *pillText = new QLabel(u"128 επιχειρήσεις στην περιοχή"_s);
    pillText->setAlignment(Qt::AlignCenter);
    auto *pillRow = new QHBoxLayout;
    // The 999 in place of the cards' 18 and 16 is what makes this panel a pill.
    pillRow->addWidget(new Glass(pillText, 999, QMargins(18, 8, 18, 8)));
    pillRow->addWidget(new GradientButton([] {}, u"Σχέδιο ημέρας"_s, u"route"_s,
                                          {.gradient = {}, .height = 40, .radius = 12, .padding = {16, 0, 16, 0}}));
    pillRow->addStretch(1);
    layout->addLayout(pillRow);

    auto *chips = new QHBoxLayout;
    for (const QString &text : {u"Όλες"_s, u"Νέες"_s, u"Πελάτες"_s}) {
        auto *chip = new platform::ui::Chip(text);
        chip->setChecked(text == u"Νέες");
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);
    layout->addStretch(1);
    return page;
}

// Takes the shots one after another over a single AppState. Each shot gets a new root view, but
// settings, catalogue, customers, mails and stored records live in the state and carry over to the
// next. A method that swaps one of them for its shots therefore keeps a copy and puts it back, and
// new methods need the same care. orderPage(), page() and readyPage() are three ways of getting a
// page onto a root view; they end in shoot(), which grabs, saves and counts.
class Gallery
{
public:
    Gallery(QString folder, bool smoke)
        : m_folder(std::move(folder))
        , m_smoke(smoke)
    {
        // Secrets are kept in memory, and both storage folders lie inside the temporary folder, so
        // what the shots save disappears with the Gallery.
        m_state = std::make_unique<AppState>(
            AccountProvider(), QString(),
            AppState::Services{std::make_shared<MemorySecretStore>(),
                               StorageFolders{m_data.path() + u"/prefs"_s, m_data.path() + u"/support"_s}, nullptr,
                               {}});
        // The storage has to be ready before the lines below write a log entry and the sent orders
        // through it. Each of these tasks is waited for, because no event loop is running yet to
        // finish them later.
        QCoro::waitFor(m_state->storage.init());
        m_state->catalog = test_support::fixtureCatalog(3000);
        m_state->source = std::make_shared<GallerySource>();
        m_state->busy = false;
        QCoro::waitFor(m_state->logAi(u"gemini"_s, u"ανάγνωση φωτογραφίας"_s, u"[φωτογραφία 184 KB]"_s));
        const QDateTime now = QDateTime::currentDateTime();
        // These ids come up again in elementsPage() and fillInbox(), where they give the lists
        // entries that are already sent.
        m_state->sent.add(u"imap:2"_s);
        m_state->sent.add(u"scan:2026-03-02_0932.msg"_s);
        // The three customers cover the cases that strain a list: one without a code, one with a
        // code, and one whose name is too long for a phone's width.
        writeStats({screen_fixture::sentOrder(u"Κάβα Νίκος"_s, QString(), now.addDays(-2), 14),
                    screen_fixture::sentOrder(u"Μάρκετ Άλφα Α.Ε."_s, u"1024"_s, now.addDays(-5), 6),
                    screen_fixture::sentOrder(u"Καφέ «Μπλε Ουρανός» — Πλατεία Αριστοτέλους 12, Θεσσαλονίκη"_s, u"2048"_s,
                         now.addDays(-11), 23)});
    }

    void run()
    {
        // A full run goes through three sizes in four looks, twelve rounds of screens(). A smoke
        // run makes one round, on the phone size in dark and Greek, so screens reserved for wider
        // sizes are not built in it.
        const QList<Size> sizes = m_smoke ? QList<Size>{{u"phone"_s, {390, 844}}}
                                          : QList<Size>{{u"desktop"_s, {1280, 720}},
                                                        {u"tablet"_s, {1024, 768}},
                                                        {u"phone"_s, {390, 844}}};
        const QList<Look> looks = m_smoke ? QList<Look>{{u"dark"_s, u"el"_s}}
                                          : QList<Look>{{u"light"_s, u"el"_s},
                                                        {u"dark"_s, u"el"_s},
                                                        {u"light"_s, u"en"_s},
                                                        {u"dark"_s, u"en"_s}};
        for (const Look &look : looks) {
            for (const Size &size : sizes)
                screens(look, size);
        }
        // Run once for the whole gallery and not in each round: these panels bring their own list
        // of palettes and have one fixed size. The map shots likewise receive only the folder and
        // the smoke flag, and return how many they made.
        prospiraLooks();
        m_written += mapGallery(m_folder, m_smoke);
    }

    int written() const { return m_written; }

private:
    // Replaces the stored orders and does not add to them: callers pass the complete list, and an
    // empty one clears the records.
    void writeStats(const QList<OrderStat> &records) { screen_fixture::writeSentOrders(*m_state, records); }

    void setNotItems(const QStringList &marks)
    {
        // Old marks are removed first, so afterwards exactly the given ones are set, whatever an
        // earlier shot left. The loop walks the list it was handed, which does not shrink while
        // the marks are being taken away.
        for (const QString &mark : QCoro::waitFor(m_state->notItems()))
            QCoro::waitFor(m_state->setNotItem(mark, false));
        for (const QString &mark : marks)
            QCoro::waitFor(m_state->setNotItem(mark, true));
    }

    // One root view in the look, at the size.
    std::unique_ptr<Tallibo> view(const Look &look, const Size &size)
    {
        // The look has to be in place before the root view is built, because texts are put into
        // widgets as they are constructed. It is set anew for each view, so it does no harm when a
        // caller puts back saved settings that still hold an older theme or language.
        m_state->settings.theme = look.theme;
        m_state->settings.language = look.language;
        OrderI18n::use(look.language);
        auto root = std::make_unique<Tallibo>(*m_state);
        m_state->touch();
        // Sized before it is shown, so the first layout already has the width on which the touch,
        // tablet and desktop arrangements depend.
        root->resize(size.size);
        root->show();
        settle();
        return root;
    }

    void shoot(Tallibo &root, const QString &name, const Look &look, const Size &size)
    {
        // Gives changes made just before the call, such as a click or a scroll, the chance to be
        // laid out before the picture is taken.
        settle();
        QPixmap shot = root.grab();
        {
            // Dialogs and sheets are windows of their own over the view.
            QPainter painter(&shot);
            // The overlays are found as child objects of the root, although each is a window of
            // its own that root.grab() leaves out. Hidden ones are skipped, since a closed dialog
            // may still exist as an object.
            for (platform::ui::Overlay *overlay : root.findChildren<platform::ui::Overlay *>()) {
                // The offset goes through screen coordinates, because the two windows share no
                // others. With the root at (100, 100) and a dialog at (300, 200) the dialog is
                // painted at (200, 100).
                if (overlay->isVisible())
                    painter.drawPixmap(root.mapFromGlobal(overlay->mapToGlobal(QPoint())), overlay->grab());
            }
        }
        // A shot called home on the phone size in dark and Greek becomes home-phone-dark-el.png.
        // Shot names must be unique within a round, because a second shot with the same name would
        // overwrite the first.
        const QString file = u"%1/%2-%3-%4-%5.png"_s.arg(m_folder, name, size.name, look.theme, look.language);
        // In a smoke run the left side is true, so save() is not called and the shot is counted
        // once it has been rendered. Otherwise only a file that was written counts; a failed one
        // gives a warning and the run goes on.
        if (m_smoke || shot.save(file))
            ++m_written;
        else
            qWarning("cannot write %s", qPrintable(file));
    }

    // Pushes a page on the root view's stack and shoots it.
    void page(const Look &look, const Size &size, const QString &name,
              const std::function<platform::ui::Page *()> &make)
    {
        // make() is called after view() on purpose, so that the page is built with the theme and
        // language of this shot. The root view is destroyed at the end of the call, after the
        // picture is taken.
        const std::unique_ptr<Tallibo> root = view(look, size);
        platform::ui::Page *page = make();
        root->pages()->push(page);
        shoot(*root, name, look, size);
    }

    // The order page as the size shows it (embedded on the desktop and the
    // tablet, a page of its own on the phone), with the act done on it; shot
    // once the condition holds.
    void orderPage(const Look &look, const Size &size, const QString &name, MailHeader mail,
                   std::shared_ptr<Order> order, const std::function<void(OrderPage &)> &act,
                   const std::function<bool(Tallibo &)> &ready)
    {
        // Works in two ways. With a null order the page starts from the mail header and reads the
        // mail through GallerySource; with an order the header passed in is ignored and the
        // order's own is used, which is why those callers pass {}.
        const std::unique_ptr<Tallibo> root = view(look, size);
        OrderPage::Hooks hooks;
        const bool phone = size.name == u"phone";
        if (!phone)
            hooks.onClose = [] {};
        // Remembered now because the order is moved into the page below, and the later wait still
        // has to know whether there was one.
        const bool given = order != nullptr;
        if (given)
            mail = order->header;
        // The last argument is true for the size named tablet alone.
        auto *page = new OrderPage(*m_state, std::move(mail), std::move(order), hooks, size.name == u"tablet");
        if (phone) {
            root->pages()->open(page);
        } else {
            // The embedded page takes the place of the home screen: it is laid out in the root's
            // home slot without margins and no page is pushed.
            auto *layout = new QVBoxLayout(root->homeSlot());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(page);
        }
        // A given order shows its red lines once the marks are read.
        settleUntil([&] { return !given || !page->controller().missLines().isEmpty(); });
        // The act comes after the first wait, so it works on an order whose red lines are known.
        // An act may start a task that opens a dialog and stays unfinished while the dialog is
        // open; the second wait then looks for its result.
        act(*page);
        // The condition is asked again and again until it holds, and some callers use that to take
        // a further step from inside it, such as clicking an entry once it has appeared.
        settleUntil([&] { return ready(*root); });
        shoot(*root, name, look, size);
    }

    // True for whichever overlay is visible; it does not tell one dialog from another. It is
    // static and takes the root view, so it can be passed to orderPage() directly as the
    // condition.
    static bool overlayShown(Tallibo &root)
    {
        const auto overlays = root.findChildren<platform::ui::Overlay *>();
        return std::any_of(overlays.begin(), overlays.end(),
                           [](const platform::ui::Overlay *overlay) { return overlay->isVisible(); });
    }

    // The red mark of an inactive item with the link to its active twin.
    void inactiveBadge(const Look &look, const Size &size, const std::function<std::shared_ptr<Order>()> &order)
    {
        orderPage(look, size, u"order-inactive-badge"_s, {}, order(),
                  [](OrderPage &page) {
                      auto *line = new QHBoxLayout;
                      line->setContentsMargins(24, 24, 24, 24);
                      line->addWidget(new QLabel(page.controller().order()->rows.at(2).name));
                      line->addWidget(page.inactiveBadge(2), 1);
                      static_cast<QBoxLayout *>(page.body()->layout())->addLayout(line);
                      static_cast<QBoxLayout *>(page.body()->layout())->addStretch(1);
                  },
                  [](Tallibo &) { return true; });
    }

    // The desk layout over a received order: a row selected, the mail pane
    // hidden (the mail text as a column), and the dialog of the read text.
    void deskScreens(const Look &look, const Size &size, const std::function<std::shared_ptr<Order>()> &order)
    {
        // Makes a new order for each shot, because the page works on the shared object it is given
        // and one shot's changes would otherwise appear in the next. The note and the attachment
        // flag give the mail side something to show.
        const auto deskOrder = [&order] {
            std::shared_ptr<Order> made = order();
            made->mail.notes = {u"Το συνημμένο «τιμοκατάλογος.xlsx» ήταν πολύ μεγάλο και δεν διαβάστηκε."_s};
            made->header.hasAttachments = true;
            return made;
        };
        // The desk layout may not exist yet or may still be hidden, so page, layout and visibility
        // are checked in that order.
        const auto shown = [](Tallibo &root) {
            auto *page = root.findChild<OrderPage *>();
            return page && page->deskLayout() && page->deskLayout()->isVisible();
        };
        orderPage(look, size, u"order-desk"_s, {}, deskOrder(),
                  [](OrderPage &page) { page.controller().pick(1); }, shown);
        // The setting is changed before orderPage() builds its view and is turned on again before
        // the text shot, which belongs to the arrangement with the pane.
        m_state->settings.emailPane = false;
        orderPage(look, size, u"order-desk-no-pane"_s, {}, deskOrder(),
                  [](OrderPage &page) { page.controller().pick(3); }, shown);
        m_state->settings.emailPane = true;
        orderPage(look, size, u"order-desk-text"_s, {}, deskOrder(), [](OrderPage &page) { page.run(page.showText()); },
                  &Gallery::overlayShown);
    }

    void orderScreens(const Look &look, const Size &size)
    {
        // The order fixture comes with a small catalogue of its own, which stands in for the large
        // one while the orders are shown. The large one is put back at the end of the method,
        // because the item picker shots that follow search in it.
        const std::optional<Catalog> catalog = m_state->catalog;
        m_state->catalog = order_page_fixture::catalog();
        // The last shots of the "not items" dialog in screens() leave five marks stored, so from
        // the second round on there would be some here. Marked lines no longer count as red, and
        // the order shots rely on red lines.
        setNotItems({});
        // Called once for each shot, so no two shots share an order. Some shots pass another id,
        // because what the page offers depends on where the order came from: a .repeat id for the
        // written products, a .msg id for deleting a scan.
        const auto order = [this](const QString &id = u"m:7"_s) { return order_page_fixture::order(*m_state, id); };
        const auto none = [](OrderPage &) {};
        const auto always = [](Tallibo &) { return true; };
        const MailHeader sender = header(u"slow"_s, u"Κάβα Νίκος Παπαδόπουλος"_s, u"nikos@kava.gr"_s, u"Παραγγελία"_s);
        // The id of this header is the one GallerySource leaves unanswered. Nothing will ever
        // become ready, so the condition is true from the start and the page is shot while it is
        // still reading.
        orderPage(look, size, u"order-reading"_s, sender, nullptr, none, always);
        // An id other than "slow" makes the source throw. The wait is for the error to reach the
        // controller, since before that the page looks the same as in the reading shot.
        orderPage(look, size, u"order-read-error"_s, header(u"INBOX:3"_s, {}, u"nikos@kava.gr"_s, {}), nullptr, none,
                  [](Tallibo &root) { return root.findChild<OrderPage *>()->controller().readError().has_value(); });
        if (size.name == u"desktop") {
            deskScreens(look, size, order);
            // The same desk shots on a larger screen. The other size name keeps the files apart
            // from those of the first set.
            deskScreens(look, {u"desktop-fhd"_s, {1920, 1080}}, order);
        } else {
            // The cards show the inactive item's badge in place.
            orderPage(look, size, u"order-touch"_s, {}, order(), none, always);
            orderPage(look, size, u"order-mail-sheet"_s, {}, order(), [](OrderPage &page) { page.run(page.showEmail()); },
                      &Gallery::overlayShown);
        }
        orderPage(look, size, u"order-line-dialog"_s, {}, order(),
                  [](OrderPage &page) {
                      // A line this long, with quantity, packaging and a remark in one, shows how
                      // the dialog wraps text that is far from a plain item name.
                      page.run(page.controller().missTap(
                          u"Ποτήρια χάρτινα 250ml για ζεστό καφέ με καπάκι, συσκευασία των 50 τεμαχίων, 5 κιβώτια "
                          u"— να είναι τα ίδια με την προηγούμενη φορά, όχι τα λευκά αλλά τα κραφτ, ευχαριστώ πολύ"_s));
                  },
                  &Gallery::overlayShown);
        orderPage(look, size, u"order-row-editor"_s, {}, order(),
                  [](OrderPage &page) { page.run(page.controller().edit(1)); }, &Gallery::overlayShown);
        orderPage(look, size, u"order-products"_s, {}, order(u"scan:suite_5.repeat"_s),
                  [](OrderPage &page) { page.run(page.controller().addWrittenProducts()); }, &Gallery::overlayShown);
        orderPage(look, size, u"order-delete-scan"_s, {}, order(u"scan:2026-03-02_0932.msg"_s),
                  [](OrderPage &page) { page.run(page.controller().deleteScan()); }, &Gallery::overlayShown);
        orderPage(look, size, u"order-not-an-item"_s, {}, order(),
                  [](OrderPage &page) {
                      // The scale applies to the whole process and not to this page, so it is set
                      // back to 0 after the shot; otherwise the screens that follow would run at
                      // scale 1 too.
                      platform::ui::Durations::setScale(1);
                      page.controller().missTap(u"Καλαμάκια 3 κιβ"_s);
                  },
                  [](Tallibo &root) {
                      // The condition does the second half of the act. The dialog opens some time
                      // after the tap, so each check looks for its "notItem" entry and clicks it
                      // once it is visible. When the message bar that answers the click is there,
                      // the shot is ready.
                      if (auto *dialog = root.findChild<platform::ui::Dialog *>(u"lineDialog"_s)) {
                          if (auto *entry = dialog->findChild<QAbstractButton *>(u"notItem"_s); entry && entry->isVisible())
                              entry->click();
                      }
                      return platform::ui::MessageBar::current(&root) != nullptr;
                  });
        platform::ui::Durations::setScale(0);
        // The click in the shot above has stored a real mark. Left in place, it would take that
        // line out of the red ones in the orders that follow.
        setNotItems({});
        sendScreens(look, size);
        if (size.name == u"desktop") {
            orderPage(look, size, u"order-item-dialog"_s, {}, order(),
                      [](OrderPage &page) { page.run(page.controller().changeItem(1)); }, &Gallery::overlayShown);
            // Row 2 is the one with the inactive item. As in the shot before, the dialog comes up
            // later, so the condition waits for the picker and then ticks the box for inactive
            // items. The settling that follows gives the list time to fill again.
            orderPage(look, size, u"order-item-dialog-inactive"_s, {}, order(),
                      [](OrderPage &page) { page.run(page.controller().changeItem(2)); },
                      [](Tallibo &root) {
                          auto *picker = root.findChild<DeskItemPicker *>();
                          if (!picker || !picker->isVisible())
                              return false;
                          picker->inactiveBox()->setChecked(true);
                          return true;
                      });
            orderPage(look, size, u"order-quantity"_s, {}, order(),
                      [](OrderPage &page) {
                          // The quantity and the per-box dialogs work on the picked row and take
                          // no row number, so the row has to be picked first.
                          page.controller().pick(0);
                          page.run(page.controller().changeQty(u"ΤΕΜ"_s));
                      },
                      &Gallery::overlayShown);
            orderPage(look, size, u"order-per-box"_s, {}, order(),
                      [](OrderPage &page) {
                          page.controller().pick(3);
                          page.run(page.controller().setPerBox());
                      },
                      &Gallery::overlayShown);
        }
        // Copied back whole, so the rest of the round sees the catalogue as it was before the
        // order shots.
        m_state->catalog = catalog;
    }

    // The order's header, the gate and its warnings, the delivery calendar.
    void sendScreens(const Look &look, const Size &size)
    {
        // Kept for the end of the method, because the two customers set next exist only for the
        // send shots.
        const std::optional<Customers> customers = m_state->customers;
        // The sheet is the header row followed by two customers. The first has a VAT number and
        // the second an empty cell; the shot order-pylon-vat uses the second to get the question
        // about the missing number.
        m_state->customers = Customers::fromSheet(platform::Sheet{
            {u"Κωδικός"_s, u"Επωνυμία"_s, u"ΑΦΜ"_s},
            {{u"1024"_s, u"Μάρκετ Αλφα"_s, u"094012345"_s}, {u"2048"_s, u"Καφέ Μπλε Ουρανός"_s, QString()}}});
        // The delivery date is counted from today, so the order always has a delivery for tomorrow
        // that matches its line "για αύριο το πρωί", on whatever day the gallery is run.
        const auto order = [this] {
            std::shared_ptr<Order> made = order_page_fixture::order(*m_state);
            made->delivery = QDate::currentDate().addDays(1);
            made->deliveryLine = u"για αύριο το πρωί"_s;
            return made;
        };
        // An order the gate lets through: sure, active rows and no red line.
        const auto clean = [this] {
            // Only the first two rows are kept and the mail is cut down to just their source
            // lines, so no line is left without a row. The score of 100 makes both rows sure. With
            // no red line to wait for, orderPage() spends its full first wait of two seconds on
            // such an order.
            std::shared_ptr<Order> made = order_page_fixture::order(*m_state);
            made->mail.lines = {made->rows.at(0).src, made->rows.at(1).src};
            made->rows = {made->rows.at(0), made->rows.at(1)};
            for (Row &row : made->rows)
                row.score = 100;
            return made;
        };
        orderPage(look, size, u"order-header"_s, {}, order(),
                  [](OrderPage &page) {
                      // The header is built on its own from the page's controller and screen and
                      // added to the page's body. The cast relies on that body having a box
                      // layout, which a plain QLayout pointer does not show.
                      auto *header = new OrderHeader(page.header(), page.screen());
                      header->setContentsMargins(24, 24, 24, 24);
                      static_cast<QBoxLayout *>(page.body()->layout())->addWidget(header);
                      static_cast<QBoxLayout *>(page.body()->layout())->addStretch(1);
                  },
                  [](Tallibo &) { return true; });
        orderPage(look, size, u"order-delivery-calendar"_s, {}, order(),
                  [](OrderPage &page) { page.run(page.header().pickDelivery()); }, &Gallery::overlayShown);
        if (size.name == u"desktop") {
            orderPage(look, size, u"order-send-check"_s, {}, order(),
                      [](OrderPage &page) { page.run(page.sendFlow().send(false)); }, &Gallery::overlayShown);
            orderPage(look, size, u"order-customer-changes"_s, {}, order(),
                      [](OrderPage &page) {
                          // A row is picked and confirmed first, so the order already carries a
                          // decision when another customer is chosen.
                          page.controller().pick(1);
                          page.controller().confirm();
                          page.run(page.header().chooseCustomer(Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s}));
                      },
                      &Gallery::overlayShown);
            // The stored records are read before the earlier order is added. The list is then
            // written back without it, so that the orders of later shots do not count as
            // duplicates as well.
            const QList<OrderStat> stats = QCoro::waitFor(m_state->loadStats());
            // An order of the same customer, code 1024, sent an hour and a half ago (5400
            // seconds). It is given a line count of 0 here and its two items below, which the
            // warning can list.
            OrderStat earlier = screen_fixture::sentOrder(u"Μάρκετ Αλφα"_s, u"1024"_s,
                                                          QDateTime::currentDateTime().addSecs(-5400), 0);
            earlier.source = u"Viber / μήνυμα"_s;
            earlier.items = {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s, u"2"_s, u"ΚΙΒ"_s, 12},
                             {u"S101"_s, u"Σιρόπι καραμέλα 700ml"_s, u"3"_s, u"ΤΕΜ"_s, 3}};
            writeStats(stats + QList<OrderStat>{earlier});
            orderPage(look, size, u"order-send-duplicate"_s, {}, clean(),
                      [](OrderPage &page) { page.run(page.sendFlow().send(true)); }, &Gallery::overlayShown);
            writeStats(stats);
            const PylonSettings pylon = m_state->settings.pylon;
            // Only the settings needed for the send to begin. The address is a port on this
            // machine, so the shot depends on no outside server.
            m_state->settings.pylon = PylonSettings{{u"pylon_url"_s, u"https://127.0.0.1:9"_s},
                                                    {u"pylon_apicode"_s, u"API1"_s},
                                                    {u"pylon_user"_s, u"clerk"_s}};
            std::shared_ptr<Order> unknown = clean();
            // Replaces the customer of the clean order by the one without a VAT number in the
            // sheet above. The rows give no cause for a warning, so the dialog that appears is
            // about the customer.
            unknown->customer = Customer{u"2048"_s, u"Καφέ Μπλε Ουρανός"_s};
            orderPage(look, size, u"order-pylon-vat"_s, {}, unknown,
                      [](OrderPage &page) { page.run(page.sendFlow().sendPylon()); }, &Gallery::overlayShown);
            m_state->settings.pylon = pylon;
        }
        m_state->customers = customers;
    }

    // One round: the screens of the application in one look at one size. The order of the calls
    // matters, because the parts share the state. orderScreens() puts the large catalogue back
    // before the pickers use it, and the width and the size name decide which settings and home
    // screens are taken.
    void screens(const Look &look, const Size &size)
    {
        orderScreens(look, size);
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            auto *host = new platform::ui::Page;
            auto *layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            // Below 600 pixels the elements use their narrow form; of the sizes here that is the
            // phone with its 390.
            layout->addWidget(elementsPage(*m_state, size.size.width() < 600));
            root->pages()->push(host);
            platform::ui::MessageBar::show(root.get(),
                                           order_intake::tr(u"Η γλώσσα δεν αποθηκεύτηκε. Δοκιμάστε ξανά."_s));
            shoot(*root, u"elements"_s, look, size);
        }
        // A copy, so the pickers search the same items whatever happens to the state. Reading it
        // requires that a catalogue is set, which the constructor and the restoring at the end of
        // orderScreens() see to.
        const Catalog catalog = *m_state->catalog;
        page(look, size, u"item-picker"_s, [&] { return new ItemPicker(catalogSearch(catalog), QString()); });
        page(look, size, u"item-picker-search"_s,
             [&] { return new ItemPicker(catalogSearch(catalog), u"δωδώνη φέτα"_s); });
        // A text that matches no item, for the picker's empty result.
        page(look, size, u"item-picker-nothing"_s,
             [&] { return new ItemPicker(catalogSearch(catalog), u"qqqqxz"_s); });
        // The entries differ in what a row has to cope with: a long name, a missing code, a code
        // with letters and a name in Latin script.
        const QList<Customer> customers{{u"1024"_s, u"Μάρκετ Άλφα Α.Ε."_s},
                                        {u"2048"_s, u"Καφέ «Μπλε Ουρανός» — Πλατεία Αριστοτέλους 12, Θεσσαλονίκη"_s},
                                        {QString(), u"Ψητοπωλείο ο Νίκος"_s},
                                        {u"A-7"_s, u"Alpha Foods Ltd"_s}};
        page(look, size, u"customer-picker"_s,
             [&] { return new CustomerPicker(customers, nullptr, order_intake::tr(u"Πελάτης"_s)); });
        {
            // The repeat flow: its customer list, and its note when nothing was sent yet.
            const std::unique_ptr<Tallibo> root = view(look, size);
            pickRepeat(root->homeSlot(), *m_state);
            settleUntil([&] { return root->pages()->count() > 1; });
            shoot(*root, u"repeat-picker"_s, look, size);
        }
        {
            // With nothing stored there is no customer to choose from, so the wait here is for an
            // overlay over the view and not for a second page on the stack.
            writeStats({});
            const std::unique_ptr<Tallibo> root = view(look, size);
            pickRepeat(root->homeSlot(), *m_state);
            settleUntil([&] { return !root->findChildren<platform::ui::Overlay *>().isEmpty(); });
            shoot(*root, u"repeat-nothing-sent"_s, look, size);
            const QDateTime now = QDateTime::currentDateTime();
            writeStats({screen_fixture::sentOrder(u"Κάβα Νίκος"_s, QString(), now.addDays(-2), 14),
                        screen_fixture::sentOrder(u"Μάρκετ Άλφα Α.Ε."_s, u"1024"_s, now.addDays(-5), 6)});
        }
        for (const bool empty : {true, false}) {
            // The marks are written before the dialog is opened, and the wait compares the row
            // count with what was written, 0 or 5. Finding the dialog would not be enough, because
            // it may be there before its list is read. Change the 5 together with the list of
            // texts.
            setNotItems(empty ? QStringList()
                              : QStringList{u"Καλημέρα σας!"_s, u"Οδός Εγνατίας 154, Θεσσαλονίκη 54636"_s,
                                            u"Ευχαριστώ πολύ"_s, u"ΤΗΛ. 2310 555 123"_s, u"Με εκτίμηση"_s});
            const std::unique_ptr<Tallibo> root = view(look, size);
            showNotItems(root->homeSlot(), *m_state);
            settleUntil([&] {
                const auto *dialog = root->findChild<NotItemsDialog *>();
                return dialog && dialog->model().rowCount() == (empty ? 0 : 5);
            });
            shoot(*root, empty ? u"not-items-empty"_s : u"not-items"_s, look, size);
        }
        helpScreens(look, size);
        assistantScreens(look, size);
        // The groups overlap on purpose. The tablet, 1024 wide, takes the desktop settings, the
        // touch settings and the desktop window; the phone only the touch settings; the desktop
        // only the first and the last.
        if (size.size.width() >= 900)
            settingsScreens(look, size);
        if (size.name != u"desktop") {
            touchSettingsScreens(look, size);
            settingsPages(look, size);
            mailAccountScreens(look, size);
        }
        if (size.name != u"phone")
            desktopScreens(look, size);
        statsScreens(look, size);
        homeScreens(look, size);
    }

    // The root screen: its splash, then the touch layout of the width with
    // listed mails and scans (with an order open beside the list on a
    // tablet), its start banners, the sent chip's empty list and the new-order sheet.
    void homeScreens(const Look &look, const Size &size)
    {
        // Builds a view for each state of the home screen and waits for the splash to go before it
        // acts, so an act does not work on a screen that is still covered. The local variable
        // hides the method view(), hence this->view.
        const auto root = [&](const std::function<void(HomePage &)> &act, const QString &name) {
            const std::unique_ptr<Tallibo> view = this->view(look, size);
            view->showHome({});
            auto *home = view->findChild<HomePage *>();
            settleUntil([home] { return !home->splash(); });
            act(*home);
            settle();
            shoot(*view, name, look, size);
        };
        {
            // Scale 1 gives the splash its real length, and shoot() only settles instead of
            // waiting for the splash to go, so it is still there in the picture. The scale returns
            // to 0 for the shots below, which do wait for its end.
            platform::ui::Durations::setScale(1);
            const std::unique_ptr<Tallibo> view = this->view(look, size);
            view->showHome({});
            shoot(*view, u"home-splash"_s, look, size);
            platform::ui::Durations::setScale(0);
        }
        fillInbox();
        m_state->settings.salesName = u"Γιώργος Π."_s;
        root([](HomePage &) {}, u"home"_s);
        root([](HomePage &home) { home.controller().setChip(HomeChip::all); }, u"home-all"_s);
        // Asks the home page's own limit instead of the size's name, because an order stands
        // beside the list only from that width on.
        if (size.size.width() >= HomePage::tabletWidth) {
            root(
                [this](HomePage &home) {
                    // The first mail is the one whose text fillInbox() has put in the mail cache.
                    // Other mails would have to be read through GallerySource, which answers with
                    // an error.
                    home.openMail(m_state->mails.first());
                    settleUntil([this] { return m_state->openOrder != nullptr; });
                },
                u"home-order"_s);
        }
        root([](HomePage &home) { home.screen().run(home.newOrder()); }, u"home-new-order"_s);
        const std::optional<Catalog> catalog = m_state->catalog;
        const QList<MailHeader> mails = m_state->mails;
        const QList<MailHeader> scans = m_state->scans;
        // The start state has no catalogue, nothing listed, and an error each for the mails and
        // for the scans, so the banners appear together. The values kept above are put back after
        // the shot.
        m_state->catalog.reset();
        m_state->error = u"Δεν ήταν δυνατή η ανάγνωση των email (IMAP).\nΣύνδεση IMAP: λάθος κωδικός πρόσβασης."_s;
        m_state->readError = u"Δεν διαβάστηκε: Viber / WhatsApp: σφάλμα 500"_s;
        m_state->mails.clear();
        m_state->scans.clear();
        root([](HomePage &home) { home.controller().setChip(HomeChip::sent); }, u"home-start"_s);
        m_state->catalog = catalog;
        m_state->error.reset();
        m_state->readError.reset();
        m_state->mails = mails;
        m_state->scans = scans;
        // Leaves no sales name, listed mail, cached text or open order behind for the screens of
        // the next round.
        m_state->settings.salesName.clear();
        m_state->mails.clear();
        m_state->scans.clear();
        m_state->mailCache.clear();
        m_state->openOrder.reset();
    }

    // The settings the settings screens show: two mailboxes, the relay, a
    // Pylon address, both ERP files, the office and the company.
    void exampleSettings()
    {
        // Overwrites the live settings in place and keeps no copy; the methods that call it save
        // the settings first and put them back at their end. The Pylon address is plain http
        // because the warning about that is part of what the section shows.
        Settings &s = m_state->settings;
        s.mailKind = u"imap"_s;
        s.imapUser = u"orders@example.gr"_s;
        s.mail2 = true;
        s.mail2User = u"warehouse@example.gr"_s;
        s.relayUrl = u"https://orders-relay.example.workers.dev"_s;
        s.pylon = {{u"pylon_url"_s, u"http://192.168.1.20:7024"_s}, {u"pylon_user"_s, u"api"_s}};
        s.fileNames = {{u"items"_s, u"eidi.xlsx"_s}, {u"customers"_s, u"pelates.xlsx"_s}};
        s.fileCounts = {{u"items"_s, 1240}, {u"customers"_s, 312}};
        s.officeEmail = u"grafeio@example.gr"_s;
        s.companyName = u"Κάβα Παράδειγμα"_s;
    }

    // The desktop settings: the mail section of an IMAP mailbox after its
    // test, the AI section with cloud AI, the Pylon section with its plain
    // http warning, and the bridge panel after its activation.
    void settingsScreens(const Look &look, const Size &size)
    {
        // Copied before the example values go in. It also covers the file path and the Excel
        // columns set further down, so they need no restoring of their own.
        const Settings saved = m_state->settings;
        exampleSettings();
        m_state->settings.aiLocalOnly = true;
        test_support::HttpStandIn server;
        server.on("POST", "/licensing/v1/pylon/setup",
                  test_support::HttpStandIn::Reply::json(QJsonDocument(QJsonObject{
                      {u"ok"_s, true}, {u"host"_s, u"bridge.corvana.example"_s}, {u"port"_s, 3306},
                      {u"database"_s, u"c_1024"_s}, {u"user"_s, u"tallibo_1024"_s}, {u"password"_s, u"Xq7-v2Lm-94Ka"_s},
                      {u"ip"_s, u"85.74.120.18"_s}})));
        const CorvanaAccountClient account = m_state->accountClient;
        AccountService service = account.service();
        service.server = server.url();
        m_state->accountClient = CorvanaAccountClient(service);
        QCoro::waitFor(m_state->storage.setSecret(u"pylon_bridge_key"_s, u"gallery-key"_s));
        // Each pair is the name of the shot and the section to move to; an empty section leaves
        // the settings where they open. The Pylon section appears twice, and the name
        // settings-bridge decides which of the two is put in bridge mode.
        const QList<std::pair<QString, QString>> states = {
            {u"settings"_s, QString()}, {u"settings-relay"_s, u"relay"_s}, {u"settings-ai"_s, u"ai"_s}, {u"settings-pylon"_s, u"pylon"_s},
            {u"settings-bridge"_s, u"pylon"_s}, {u"settings-files"_s, u"files"_s},
            {u"settings-export"_s, u"export"_s}, {u"settings-backup"_s, u"office"_s},
            {u"settings-appearance"_s, u"appearance"_s},
            {u"settings-about"_s, u"about"_s}};
        m_state->settings.filePaths = {{u"items"_s, u"C:/Users/Grafeio/Documents/ERP/Εξαγωγές/eidi.xlsx"_s}};
        m_state->settings.excelFormat = u"custom"_s;
        m_state->settings.excelColumns = {u"customerCode"_s, u"itemCode"_s, u"pieces"_s, u"date"_s, u"delivery"_s};
        for (const auto &[name, section] : states) {
            const std::unique_ptr<Tallibo> root = view(look, size);
            showDesktopSettings(root->homeSlot(), *m_state, section.isEmpty() ? std::nullopt : std::optional(section));
            settleUntil([&] { return root->findChild<DesktopSettings *>() != nullptr; });
            auto *dialog = root->findChild<DesktopSettings *>();
            const bool bridgeMode = name == u"settings-bridge"_s;
            // The values go into the form's draft and not into the settings. The line about a
            // successful connection is written here by hand: no mailbox is contacted, and two
            // folders are listed to agree with the 2 in the text.
            dialog->form().edit([bridgeMode](SettingsDraft &d) {
                d.imap.folders = {{u"INBOX"_s, u"INBOX"_s}, {u"Orders"_s, u"Orders"_s}};
                d.imap.folder = u"Orders"_s;
                d.imap.status = u"✔ "_s + order_intake::trf(u"Η σύνδεση πέτυχε: {0} φάκελοι."_s, {u"2"_s});
                d.localAi = false;
                d.bridgeMode = bridgeMode;
            });
            if (bridgeMode) {
                auto *bridge = dialog->findChild<PylonBridgeSetup *>();
                QCoro::waitFor(bridge->form().run(std::nullopt, false));
            }
            settle();
            // Moving comes after settle(): the edits can change the height of sections, and a
            // position taken before that would be off.
            if (!section.isEmpty())
                dialog->goTo(section);
            shoot(*root, name, look, size);
        }
        m_state->accountClient = account;
        m_state->settings = saved;
        orderSideDialogs(look, size);
    }

    // The settings page of phones and tablets from its top to its end, and
    // its mail, relay, AI and Pylon pages.
    void touchSettingsScreens(const Look &look, const Size &size)
    {
        const Settings saved = m_state->settings;
        exampleSettings();
        m_state->settings.aiOcr = true;
        // The logo is kept apart from the settings in the state, so copying the settings does not
        // cover it and it is saved and put back on its own.
        const std::optional<QByteArray> logo = m_state->logo;
        m_state->logo = test_support::pngOf({120, 40}, QColor(0x8b, 0x1e, 0x3f));
        // Five overlapping views cover the long page from top to end. The fraction also gives the
        // name: 0.25 becomes touch-settings-25.
        for (const double at : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const std::unique_ptr<Tallibo> root = view(look, size);
            auto *page = new SettingsPage(*m_state);
            root->pages()->push(page);
            settle();
            // The scroll range is known only after the page has been laid out, which is why
            // settle() stands before this. With a maximum of 1000 the second shot scrolls to 250.
            QScrollBar *bar = page->findChild<QScrollArea *>(u"settings-list"_s)->verticalScrollBar();
            bar->setValue(int(bar->maximum() * at));
            shoot(*root, u"touch-settings-"_s + QString::number(int(at * 100)), look, size);
        }
        m_state->logo = logo;
        m_state->settings = saved;
    }

    // The AI page after a passed key check, and on a desktop with the local
    // model server lacking a model; the relay page; the Pylon page after a
    // failed check, at its top and its end, and in the bridge mode.
    void settingsPages(const Look &look, const Size &size)
    {
        const Settings saved = m_state->settings;
        const AiAddresses addresses = m_state->aiAddresses;
        exampleSettings();
        m_state->settings.aiOcr = true;
        test_support::HttpStandIn server;
        // An empty model list is enough for the key check to pass; the shot needs a server that
        // accepts the request, not one with models. The local server's list below names a single
        // model, so others the page expects are missing.
        server.on("GET", "/v1/models", test_support::HttpStandIn::Reply::json(QJsonDocument(QJsonObject{{u"data"_s, QJsonArray()}})));
        server.on("GET", "/api/tags",
                  test_support::HttpStandIn::Reply::json(QJsonDocument(
                      QJsonObject{{u"models"_s, QJsonArray{QJsonObject{{u"name"_s, u"qwen3:8b"_s}}}}})));
        m_state->aiAddresses.cloud.anthropic = server.url();
        m_state->aiAddresses.local = server.url();
        // The local model server is shown as on a desktop, so the flag in the state goes with the
        // provider: first claude without it, then local with it. After the loop it is set to false
        // again.
        for (const bool desktop : {false, true}) {
            m_state->desktop = desktop;
            page(look, size, desktop ? u"page-ai-local"_s : u"page-ai"_s, [this, desktop] {
                auto *ai = new AiPage(*m_state);
                ai->form().chooseAi(desktop ? u"local"_s : u"claude"_s);
                ai->form().edit([](SettingsDraft &d) { d.aiKey = u"gallery-key"_s; });
                // The check runs to its end before the page is pushed, so its result is in the
                // first picture. It also saves the key, which is why the key is cleared again at
                // the end of the method.
                QCoro::waitFor(ai->form().checkAiAndSave());
                return ai;
            });
        }
        m_state->desktop = false;
        page(look, size, u"page-relay"_s, [this] { return new RelayPage(*m_state); });
        // An address on this machine where no server is started, so the check fails quickly and
        // without a network.
        m_state->settings.pylon.insert(u"pylon_url"_s, u"http://127.0.0.1:1"_s);
        // The end of the name steers the shot. "end" scrolls down before the picture; "bridge"
        // switches the mode and leaves out the check, whose failure belongs to the direct
        // connection shown in the other two.
        for (const QString &name : {u"page-pylon"_s, u"page-pylon-end"_s, u"page-pylon-bridge"_s}) {
            const std::unique_ptr<Tallibo> root = view(look, size);
            auto *pylon = new PylonPage(*m_state);
            const bool bridge = name.endsWith(u"bridge"_s);
            pylon->form().edit([bridge](SettingsDraft &d) { d.bridgeMode = bridge; });
            if (!bridge)
                QCoro::waitFor(pylon->form().checkPylon());
            root->pages()->push(pylon);
            settle();
            if (name.endsWith(u"end"_s)) {
                QScrollBar *bar = pylon->findChild<QScrollArea *>(u"settings-list"_s)->verticalScrollBar();
                bar->setValue(bar->maximum());
            }
            shoot(*root, name, look, size);
        }
        QCoro::waitFor(m_state->setAiKey(u"claude"_s, QString()));
        m_state->aiAddresses = addresses;
        m_state->settings = saved;
    }

    // The mail account page: the main mailbox connected to an IMAP server
    // with its folders listed, the Microsoft kind, a failed Outlook pick, and
    // the second mailbox with a preset's hint and its removal.
    void mailAccountScreens(const Look &look, const Size &size)
    {
        // Started at the first use and kept for later rounds, so smaller runs that take no mail
        // account shots start no server and the others start just one. Its user and password must
        // be the same as those typed into the draft below.
        if (!m_imap)
            m_imap = std::make_unique<test_support::ImapPeer>(u"orders@example.gr"_s, u"secret"_s,
                                                              QStringList{u"Orders"_s, u"Orders.2026"_s});
        const Settings saved = m_state->settings;
        m_state->settings.mail2 = true;
        m_state->settings.imapFolder = u"Orders"_s;
        const QString port = QString::number(m_imap->port());
        // Returns a function that page() calls later, once the look is set. The act is captured by
        // copy, because the parameter is a reference to a temporary that is gone by the time the
        // page is made.
        const auto account = [this](bool second, const std::function<void(MailAccount &)> &act) {
            return [this, second, act] {
                auto *page = new MailAccountPage(*m_state, second);
                act(page->account());
                return page;
            };
        };
        page(look, size, u"mail-account-imap"_s, account(false, [port](MailAccount &a) {
                 a.setKind(u"imap"_s);
                 a.editAccount([port](ImapDraft &d) {
                     // The provider is chosen before the host and port are written, so that a
                     // preset it may fill in does not replace them.
                     d.choose(u"Άλλος (εταιρικό email)"_s);
                     d.host = u"localhost"_s;
                     d.port = port;
                     d.user = u"orders@example.gr"_s;
                     d.password = u"secret"_s;
                 });
                 // Waits inside the maker, so the page is pushed with the connection made and its
                 // folders listed.
                 QCoro::waitFor(a.connectMailbox());
             }));
        page(look, size, u"mail-account-microsoft"_s, account(false, [](MailAccount &a) { a.setKind(u"microsoft"_s); }));
        page(look, size, u"mail-account-outlook"_s, account(false, [](MailAccount &a) {
                 a.setKind(u"outlook"_s);
                 QCoro::waitFor(a.connectMailbox());
             }));
        page(look, size, u"mail-account-second"_s, account(true, [](MailAccount &a) {
                 // The preset brings the server's data, so only the user is filled in here, and no
                 // connection is tried.
                 a.chooseProvider(u"Gmail"_s);
                 a.editAccount([](ImapDraft &d) { d.user = u"warehouse@gmail.com"_s; });
             }));
        m_state->settings = saved;
    }

    // The backup password refused, the update offer and the transfer code.
    void orderSideDialogs(const Look &look, const Size &size)
    {
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            auto *dialog = new BackupPasswordDialog(root->homeSlot(), BackupPasswordDialog::Mode::create);
            // Three letters, too short to be taken as a new password. done() with Accepted does
            // what pressing the button would; the dialog refuses, stays open and shows why, and
            // that is the state shot here.
            dialog->findChild<QLineEdit *>(u"backup-password"_s)->setText(u"abc"_s);
            dialog->open();
            dialog->done(QDialog::Accepted);
            settle();
            shoot(*root, u"backup-password"_s, look, size);
        }
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            // Only the version and the notes are set. The dialog is shown as an offer and nobody
            // accepts it, so no download is described.
            AppUpdate release;
            release.version = u"1.4.12"_s;
            release.notes = u"Διορθώσεις στην εξαγωγή Excel και γρηγορότερη αναζήτηση ειδών."_s;
            showUpdateDialog(root->homeSlot(), *m_state, release);
            settleUntil([&] { return root->findChild<UpdateDialog *>() != nullptr; });
            settle();
            shoot(*root, u"update-dialog"_s, look, size);
        }
        {
            // The paste dialog asks for a code only once a customers file is loaded.
            const std::optional<Customers> customers = m_state->customers;
            m_state->customers = Customers::fromSheet(
                platform::Sheet{{u"Κωδικός"_s, u"Επωνυμία"_s}, {{u"30.0123"_s, u"Κάβα Παράδειγμα"_s}}});
            const std::unique_ptr<Tallibo> root = view(look, size);
            importProspira(root->homeSlot(), *m_state);
            // The text field is the sign that the dialog asks for a code, and so that the
            // customers set above were found.
            settleUntil([&] { return root->findChild<QPlainTextEdit *>() != nullptr; });
            settle();
            shoot(*root, u"transfer-code"_s, look, size);
            m_state->customers = customers;
        }
    }

    // The listed mails and scans of the home screens, the first mail's text read.
    void fillInbox()
    {
        // One moment for the whole list, so the ages differ by exactly the minutes given.
        const QDateTime now = QDateTime::currentDateTime();
        const auto at = [&now](const QString &id, const QString &name, const QString &from, const QString &subject,
                               int minutes, bool attached) {
            return MailHeader{id, from, name, subject, now.addSecs(-60 * minutes), attached};
        };
        // Newest first, from 3 minutes to 3 hours. imap:2 is marked as sent, the third mail has no
        // name and falls back to its address, and the fourth has a name and subject too long for
        // one line.
        m_state->mails = {at(u"imap:1"_s, u"Μάρκετ Άλφα Α.Ε."_s, u"orders@alfa.gr"_s, u"Παραγγελία 17 για Πέμπτη"_s, 3, true),
                          at(u"imap:2"_s, u"Κάβα Νίκος"_s, u"nikos@kava.gr"_s, u"ΠΑΡΑΓΓΕΛΙΑ εβδομάδας"_s, 42, false),
                          at(u"imap:3"_s, QString(), u"news@supplier.com"_s, u"Νέα προϊόντα Μαρτίου"_s, 95, false),
                          at(u"imap:4"_s, u"Καφέ «Μπλε Ουρανός» — Πλατεία Αριστοτέλους 12, Θεσσαλονίκη"_s,
                             u"blue@ouranos.gr"_s, u"Συμπλήρωμα παραγγελίας: 2 κιβώτια σιρόπι φράουλα και καλαμάκια"_s,
                             180, true)};
        m_state->scans = {at(u"scan:2026-03-02_0932.msg"_s, u"Viber"_s, QString(), u"Γιώργος: 3 κιβ νερό"_s, 20, false),
                          at(u"scan:2026-03-02_0811.jpg"_s, QString(), QString(), u"Φωτογραφία παραγγελίας"_s, 70, false)};
        m_state->lastRefresh = now.addSecs(-120);
        // Stored under the first mail's id, with the lines of the order fixture both as one text
        // and as a list. Opening that mail then leads to an order without asking the mail source.
        m_state->mailCache.insert(u"imap:1"_s, MailRead{u"orders@alfa.gr"_s, u"Μάρκετ Άλφα Α.Ε."_s,
                                                       u"Παραγγελία 17 για Πέμπτη"_s,
                                                       order_page_fixture::mailLines().join(u'\n'),
                                                       order_page_fixture::mailLines(), {}});
    }

    // The desktop window over a day's mail: the list alone, an order open
    // beside it with the sidebar opened by the pointer, the start without a
    // catalogue with the sidebar pinned, and its deletion and remote-help dialogs.
    void desktopScreens(const Look &look, const Size &size)
    {
        fillInbox();
        m_state->newMails = 2;
        // Places a desktop home in the root's empty home slot and hands it back, so a shot can
        // select an entry or open a dialog on it.
        const auto home = [&](Tallibo &root) {
            auto *layout = new QVBoxLayout(root.homeSlot());
            layout->setContentsMargins(0, 0, 0, 0);
            auto *made = new DesktopHome(*m_state);
            layout->addWidget(made);
            settle();
            // Collapsed, wherever the pointer was when the window showed.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(made->sidebar(), &leave);
            return made;
        };
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            home(*root);
            shoot(*root, u"desktop-home"_s, look, size);
        }
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            DesktopHome *desk = home(*root);
            // Selecting the mail starts reading its order, and the wait is for that order to be
            // open in the state. Only then does the pointer event follow.
            desk->selectId(u"imap:1"_s);
            settleUntil([&] { return m_state->openOrder != nullptr; });
            // Sent to the sidebar directly, so it opens as under a pointer while the real one
            // stays where it is and cannot spoil the shot.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(desk->sidebar(), &enter);
            shoot(*root, u"desktop-home-order"_s, look, size);
        }
        {
            const std::optional<Catalog> catalog = m_state->catalog;
            const QList<MailHeader> mails = m_state->mails;
            m_state->catalog.reset();
            m_state->mails.clear();
            m_state->scans.clear();
            // Set before the view is built. The helper sends its leave event here as well, and the
            // pin is what keeps the sidebar open in spite of it.
            m_state->settings.sidePinned = true;
            const std::unique_ptr<Tallibo> root = view(look, size);
            home(*root);
            shoot(*root, u"desktop-home-start"_s, look, size);
            m_state->settings.sidePinned = false;
            m_state->catalog = catalog;
            m_state->mails = mails;
        }
        {
            m_state->scans = {m_state->scans.first()};
            const std::unique_ptr<Tallibo> root = view(look, size);
            DesktopHome *desk = home(*root);
            desk->selectId(u"scan:2026-03-02_0932.msg"_s);
            desk->deleteScan();
            settleUntil([&] { return !root->findChildren<platform::ui::Overlay *>().isEmpty(); });
            shoot(*root, u"desktop-delete-scan"_s, look, size);
        }
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            DesktopHome *desk = home(*root);
            desk->remoteHelp();
            settleUntil([&] { return !root->findChildren<platform::ui::Overlay *>().isEmpty(); });
            shoot(*root, u"desktop-remote-help"_s, look, size);
        }
        m_state->mails.clear();
        m_state->scans.clear();
        m_state->mailCache.clear();
        m_state->openOrder.reset();
    }

    // A season of orders: regular customers (some of them late), items in
    // boxes, a nameless customer, deliveries for tomorrow.
    static QList<OrderStat> season()
    {
        // The dates are counted back from today, so the figures for recent periods and the late
        // customers look alike on whatever day the gallery is run. No random numbers are used: the
        // same day and customer give the same order.
        const QDate today = QDate::currentDate();
        const QList<QStringList> items = {{u"S100"_s, u"Σιρόπι φράουλα 700ml"_s},
                                          {u"W300"_s, u"Νερό φυσικό 500ml"_s},
                                          {u"C500"_s, u"Καφές φίλτρου Colombia Supremo αλεσμένος για μηχανές espresso 1kg"_s},
                                          {u"K400"_s, u"Κύπελλα χάρτινα 250ml"_s},
                                          {u"L201"_s, u"Λικέρ καρύδα 700 ml νέο"_s}};
        const QStringList customers = {u"Μάρκετ Άλφα Α.Ε."_s, u"Καφέ «Μπλε Ουρανός» — Πλατεία Αριστοτέλους 12"_s,
                                       u"Ψητοπωλείο ο Νίκος"_s, u"Κάβα Νίκος Παπαδόπουλος"_s, u"Alpha Foods Ltd"_s,
                                       QString()};
        QList<OrderStat> records;
        // From the oldest day to today. Customer 0 orders on multiples of 3 down to 20 and so last
        // ordered 21 days ago; customer 1, on multiples of 4 down to 30, 32 days ago. Both are
        // well past their usual gap, which makes them late.
        for (int day = 120; day >= 0; --day) {
            for (int c = 0; c < customers.size(); ++c) {
                // Each customer orders every (c + 3) days; the first two stopped a while ago.
                if (day % (c + 3) != 0 || (c < 2 && day < 20 + 10 * c))
                    continue;
                OrderStat record;
                // Day and customer together make the id unique, for example g:10:2 for the third
                // customer ten days ago.
                record.id = u"g:%1:%2"_s.arg(day).arg(c);
                record.time = QDateTime(today.addDays(-day), QTime(9 + c, 15));
                record.customer = customers[c];
                // The first four customers get the codes 100 to 103 and the last two none. The
                // customer page is opened with the name and code of number 2, so changes here must
                // be made there too.
                record.customerCode = c < 4 ? u"10%1"_s.arg(c) : QString();
                record.salesName = c % 2 ? u"Γιώργος"_s : u"Μαρία"_s;
                record.source = c == 3 ? u"Φωνή"_s : u"Email"_s;
                record.via = u"sent"_s;
                // Delivery is the day after the order. Day 0 is a multiple of each interval, so
                // customers 2 to 5 order today and provide the deliveries for tomorrow.
                record.delivery = today.addDays(-day + 1);
                // Between one and five items. On day 10 customer 2 has (10 + 2) % 5 = 2, so three
                // items with 3, 4 and 1 boxes; at 6 pieces a box that is 18, 24 and 6 pieces.
                for (int i = 0; i <= (day + c) % items.size(); ++i)
                    record.items.append({items[i][0], items[i][1], QString::number(1 + (i + c) % 4), u"ΚΙΒ"_s,
                                         double((1 + (i + c) % 4) * 6)});
                // Customer 2 has one line more than items, as when a line stayed without an item.
                // Every fifth day one line counts as fixed by hand. For the order of day 10 that
                // gives 4 lines, 3 automatic and 1 fixed; the two always add up to the lines.
                record.lines = int(record.items.size()) + (c == 2 ? 1 : 0);
                record.automatic = record.lines - (day % 5 == 0 ? 1 : 0);
                record.fixed = record.lines - record.automatic;
                records.append(record);
            }
        }
        return records;
    }

    // Pushes the page and shoots it once it is ready.
    void readyPage(const Look &look, const Size &size, const QString &name, platform::ui::Page *made,
                   const std::function<bool()> &ready, const std::function<void()> &act = {})
    {
        // Unlike in page(), the caller has already built the page when view() sets the look. That
        // works because earlier shots of the same round have set the same theme and language; as
        // the first shot of a round it would show the previous look.
        const std::unique_ptr<Tallibo> root = view(look, size);
        root->pages()->push(made);
        // The act, when there is one, follows this wait, because changing a period or grouping
        // makes a difference only once the records are loaded.
        settleUntil(ready);
        if (act)
            act();
        settle();
        shoot(*root, name, look, size);
    }

    void statsScreens(const Look &look, const Size &size)
    {
        const std::optional<Catalog> catalog = m_state->catalog;
        m_state->catalog = order_page_fixture::catalog();
        writeStats(season());
        // Assigned inside the call that uses it. The lambdas hold a reference to this variable and
        // run only after the call has begun, so they see the new page. A variable may be used
        // again for the next shot because the earlier page is no longer asked.
        StatsPage *stats = nullptr;
        readyPage(look, size, u"stats"_s, stats = new StatsPage(*m_state), [&] { return stats->records().has_value(); });
        readyPage(look, size, u"stats-all"_s, stats = new StatsPage(*m_state), [&] { return stats->records().has_value(); },
                  [&] { stats->setPeriod(0); });
        PickingPage *picking = nullptr;
        readyPage(look, size, u"picking"_s, picking = new PickingPage(*m_state),
                  [&] { return picking->controller().records().has_value(); });
        // The act changes both groupings through the controller after the records are in, so this
        // shot differs from the one before only in how the same orders are arranged.
        readyPage(look, size, u"picking-by-customer"_s, picking = new PickingPage(*m_state),
                  [&] { return picking->controller().records().has_value(); },
                  [&] {
                      picking->controller().setByDelivery(true);
                      picking->controller().setByCustomer(true);
                  });
        CustomerPage *customer = nullptr;
        // Name and code are those season() gives to customer 2, who orders every five days up to
        // today and so has a long history to show.
        readyPage(look, size, u"customer-history"_s, customer = new CustomerPage(*m_state, u"Ψητοπωλείο ο Νίκος"_s, u"102"_s),
                  [&] { return customer->history().has_value(); });
        // The same pages once more with no records. An empty list still counts as loaded, so the
        // waits end as before.
        writeStats({});
        readyPage(look, size, u"stats-empty"_s, stats = new StatsPage(*m_state), [&] { return stats->records().has_value(); });
        readyPage(look, size, u"picking-empty"_s, picking = new PickingPage(*m_state),
                  [&] { return picking->controller().records().has_value(); });
        m_state->catalog = catalog;

        // Shared with the page, so the phrases can be fed from here while the page is listening.
        const auto recognizer = std::make_shared<ScriptedRecognizer>();
        // There is nothing to load, so the page is ready at once and the script runs as the act,
        // after the page is on the stack. The settle() after end() lets the page deal with the end
        // of listening before the next phrase comes.
        readyPage(look, size, u"voice-order"_s, new VoiceOrderPage(recognizer), [] { return true; }, [&] {
            recognizer->hear(u"πελάτης Καφενείο Πλατεία"_s, true);
            recognizer->hear(u"δύο κιβώτια martini bianco και ένα barzini"_s, true);
            recognizer->end();
            settle();
            recognizer->hear(u"τρία κιβώτια νερό μισό λίτρο"_s, true);
            settle();
            recognizer->hear(u"και πέντε"_s, false);
        });
        readyPage(look, size, u"voice-order-unavailable"_s, new VoiceOrderPage(systemSpeechRecognizer()),
                  [] { return true; });
    }

    // The help with its greeting, then with an answer that offers its action and related topics.
    void helpScreens(const Look &look, const Size &size)
    {
        for (const bool answered : {false, true}) {
            const std::unique_ptr<Tallibo> root = view(look, size);
            // With an answer to show, the note is empty, so the greeting without the assistant and
            // the answered question are two separate pictures.
            const QString note = answered ? QString()
                                          : order_intake::tr(u"Ο Βοηθός AI δεν είναι ενεργός (Ρυθμίσεις → AI). "
                                                             u"Μέχρι τότε απαντώ σε ερωτήσεις για τη χρήση της "
                                                             u"εφαρμογής."_s);
            showOrderHelp(root->homeSlot(), note, [](const QString &) {});
            settleUntil([&] { return root->findChild<HelpPage *>() != nullptr; });
            if (answered) {
                auto *page = root->findChild<HelpPage *>();
                page->field()->setText(u"pylon excel"_s);
                // Emits the field's signal by name, the same one the Enter key causes. No key
                // event is sent, so the window does not need the keyboard focus.
                QMetaObject::invokeMethod(page->field(), "returnPressed");
            }
            settle();
            shoot(*root, answered ? u"help-answer"_s : u"help"_s, look, size);
        }
    }

    // The assistant without its key, in a conversation that changed two lines,
    // and the log of what was sent to cloud AI.
    void assistantScreens(const Look &look, const Size &size)
    {
        test_support::HttpStandIn server;
        m_state->aiAddresses.cloud = platform::ai::CloudEndpoints{server.url(), server.url(), server.url()};
        assistant_fixture::openFixtureOrder(*m_state);
        // No key is stored for gemini here, which gives the page without a key. The conversation
        // then switches to claude and stores one for it.
        m_state->settings.aiProvider = u"gemini"_s;
        page(look, size, u"assistant-no-key"_s, [&] { return new AssistantPage(*m_state); });

        m_state->settings.aiProvider = u"claude"_s;
        QCoro::waitFor(m_state->setAiKey(u"claude"_s, u"sk-gallery"_s));
        test_support::ModelStandIn model(server, u"claude"_s, QString());
        test_support::ScriptedReply calls;
        calls.calls = {{u"set_row_quantity"_s, {{u"row"_s, 2}, {u"quantity"_s, 2}, {u"unit"_s, u"ΚΙΒ"_s}}},
                       {u"set_row_quantity"_s, {{u"row"_s, 1}, {u"quantity"_s, 3}, {u"unit"_s, u"ΚΙΒ"_s}}}};
        // Two replies for two rounds. The first asks for the two changes, row 2 to two boxes and
        // row 1 to three; the second is the closing text, given after the results of the changes
        // have gone back to the model.
        model.script({calls, test_support::ScriptedReply::answer(
                                 u"Έκανα τη γραμμή 1 τρία κιβώτια και τη γραμμή 2 δύο κιβώτια. Θέλετε κάτι άλλο;"_s)});
        {
            const std::unique_ptr<Tallibo> root = view(look, size);
            auto *assistant = new AssistantPage(*m_state);
            root->pages()->push(assistant);
            // The session has to be ready before a message is sent. send() is then waited for to
            // its end, both rounds included, so the picture has the changed lines and the final
            // answer.
            settleUntil([&] { return assistant->session().ready(); });
            QCoro::waitFor(assistant->session().send(u"Κάνε τη γραμμή 1 τρία κιβώτια και τη 2 δύο"_s));
            shoot(*root, u"assistant"_s, look, size);
        }
        // Taken after the conversation, so the log can list it beside the photo entry the
        // constructor wrote.
        page(look, size, u"ai-log"_s, [&] { return new AiLogPage(*m_state); });
        // Removes the stored key and the open order, so the following settings and home screens
        // start without an assistant's key and without an order beside the list.
        QCoro::waitFor(m_state->setAiKey(u"claude"_s, QString()));
        m_state->openOrder.reset();
    }

    // The prospecting panels in every palette, dark and light.
    void prospiraLooks()
    {
        using prospecting::AppPalette;
        // Eight pictures in a full run, four palettes in two modes, and two in a smoke run. The
        // mode is part of the file name because the palette's name is the same for both.
        const QList<AppPalette> palettes = m_smoke ? QList<AppPalette>{AppPalette::sunset}
                                                   : QList<AppPalette>{AppPalette::ocean, AppPalette::indigo,
                                                                       AppPalette::sunset, AppPalette::blue};
        for (const AppPalette palette : palettes) {
            for (const bool light : {false, true}) {
                // The panels stand in no root view, so the page itself is the window: it is owned
                // here, shown at a fixed size and destroyed after its picture.
                const std::unique_ptr<QWidget> page(prospiraPanels(prospecting::AppColors(palette, light)));
                page->resize(960, 600);
                page->show();
                settle();
                const QString file = u"%1/prospira-panels-%2-%3.png"_s.arg(
                    m_folder, prospecting::appPaletteName(palette), light ? u"light"_s : u"dark"_s);
                if (m_smoke || page->grab().save(file))
                    ++m_written;
                else
                    qWarning("cannot write %s", qPrintable(file));
            }
        }
    }

    QString m_folder;
    bool m_smoke;
    // Declared before the state, and members are destroyed in reverse order, so the folder is
    // removed only after the state that keeps its files in it is gone.
    QTemporaryDir m_data;
    std::unique_ptr<AppState> m_state;
    // The IMAP server of the mail account page, started at its first shot.
    std::unique_ptr<test_support::ImapPeer> m_imap;
    // Counts pictures and not screens: the same screen in another look or size adds one. In a
    // smoke run it counts what was rendered, since nothing is saved.
    int m_written = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Runs after the application object exists and before the Gallery builds its state and first
    // widgets.
    screen_fixture::setUp();
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool smoke = args.contains(u"--smoke"_s);
    // The first argument without a leading dash is the folder, wherever the option stands:
    // "--smoke out" and "out --smoke" mean the same. Without one the folder is "gallery" in the
    // current directory.
    const QStringList folders = QStringList(args).filter(QRegularExpression(u"^[^-]"_s));
    const QString folder = folders.isEmpty() ? u"gallery"_s : folders.first();
    // A smoke run keeps no files and so makes no folder. Otherwise the folder must exist
    // beforehand, because saving a picture does not create it.
    if (!smoke && !QDir().mkpath(folder)) {
        qCritical("cannot make %s", qPrintable(folder));
        return 1;
    }
    // Declared after the application object, so it is destroyed before it, together with the state
    // and the servers it holds.
    Gallery gallery(folder, smoke);
    gallery.run();
    qInfo("%d screens", gallery.written());
    // Succeeds when at least one picture was made. Single files that could not be written show up
    // only as warnings and in the number printed above.
    return gallery.written() > 0 ? 0 : 1;
}
