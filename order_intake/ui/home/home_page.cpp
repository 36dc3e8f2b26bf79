/*
 * Runs the application's first screen: a timed splash, then one of three layouts in a stack, and
 * the steps that turn outside input into stored orders. choose() is the one place that decides
 * what is visible; the splash timer, state changes, resizes and a language change lead to it. A
 * new order goes from the sheet in newOrder() through a key to storeFrom(), whose branches give
 * the stored item's id or none, and openStored() opens it. Shared items reach openStored() the
 * same way, through received(). Work that waits is started or awaited mostly through m_screen,
 * which the destructor closes before it takes anything else apart.
 */
#include "order_intake/ui/home/home_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/images.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/desktop/sidebar.h"
#include "order_intake/ui/home/home_controller.h"
#include "order_intake/ui/home/home_layouts.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/pickers.h"
#include "order_intake/ui/screens.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// The company's logo within the size, else the brand mark at its height.
class SplashLogo : public QWidget
{
public:
    explicit SplashLogo(const std::optional<QByteArray> &logo)
    {
        // Bytes that can't be decoded leave m_logo null, so a damaged logo falls back to the brand
        // mark just like a missing one.
        if (logo)
            m_logo = QImage::fromData(*logo);
        if (!m_logo.isNull()) {
            // The box is 260 by 160 and the proportions stay: a logo of 520 by 160 becomes 260 by
            // 80. Smaller logos are enlarged, so 100 by 100 becomes 160 by 160. The widget takes
            // the scaled size, which lets paintEvent() draw at the origin without scaling again.
            m_logo = m_logo.scaled(260, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            setFixedSize(m_logo.size());
        } else {
            setFixedSize(110, 110);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_logo.isNull())
            paintBrand(painter, QRectF(rect()), platform::ui::themeOf(this).roles);
        else
            painter.drawImage(QPoint(0, 0), m_logo);
    }

private:
    QImage m_logo;
};

} // namespace

// The texts and the logo are fixed when the splash is built; nothing here follows later changes of
// the settings or the language.
SplashScreen::SplashScreen(const std::optional<QByteArray> &logo, const QString &company, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"splash"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new SplashLogo(logo), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *name = new QLabel(company.isEmpty() ? u"Tallibo"_s : company);
    name->setObjectName(u"splashName"_s);
    platform::ui::setTextStyle(name, platform::ui::TextSize::hero, platform::ui::TextWeight::bold);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // The product's name moves into this line when the company's name has taken the heading, so it
    // appears once in either case.
    auto *loading = new QLabel(company.isEmpty() ? order_intake::tr(u"Φόρτωση παραγγελιών…"_s)
                                                 : order_intake::tr(u"Tallibo · Φόρτωση παραγγελιών…"_s));
    loading->setObjectName(u"splashText"_s);
    platform::ui::setInk(loading, platform::ui::Ink::faint);
    column->addWidget(loading, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes QProgressBar show a busy indicator instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 4);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// The splash is the only page built here; choose() makes the others when they are first needed.
// The seams' share receiver may be null, and then no sharing is set up.
HomePage::HomePage(AppState &state, HomeSeams seams, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_seams(std::move(seams))
    , m_controller(new HomeController(state, *this, this))
    , m_stack(new QStackedLayout(this))
    , m_splashScreen(new SplashScreen(state.logo, state.settings.companyName, this))
{
    setObjectName(u"homePage"_s);
    // Whatever layout is held, the window may narrow past it: the width chooses the layout.
    m_stack->setSizeConstraint(QLayout::SetNoConstraint);
    m_stack->addWidget(m_splashScreen);
    // Until this fires, m_splash holds choose() on the splash, however often the state or the
    // width changes.
    QTimer::singleShot(platform::ui::Durations::of(splashFor), this, [this] {
        m_splash = false;
        choose();
    });
    connect(&m_state, &AppState::changed, this, &HomePage::choose);
    // Another language builds the touch layouts anew; the filter and the open item stay.
    connect(&OrderI18n::instance(), &OrderI18n::changed, this, [this] {
        // Deleting a layout clears its QPointer, which is how choose() knows to build it again.
        // Only the layout that the width calls for is rebuilt at once, the other when it is next
        // needed. The desktop layout is left as it is.
        delete m_tablet;
        delete m_phone;
        choose();
    });
    if (m_seams.shares) {
        connect(m_seams.shares.get(), &ShareReceiver::received, this,
                [this](const QList<SharedItem> &items) { m_screen.run(received(items)); });
        // Once the screen is in its window, where the items' orders open.
        QTimer::singleShot(0, this, [this] { m_screen.run(startShares()); });
    }
}

// The layouts are deleted here by hand because the QWidget base deletes remaining children only
// after this class's members are gone, and both touch layouts hold a reference to m_screen. The
// receiver is disconnected since it is shared and can outlive the page.
HomePage::~HomePage()
{
    m_screen.close();
    if (m_seams.shares)
        disconnect(m_seams.shares.get(), nullptr, this, nullptr);
    // An open order tells the state when it goes: the layouts go while the screen still is whole.
    disconnect(&m_state, nullptr, this, nullptr);
    delete m_tablet;
    delete m_phone;
    delete m_desktop;
}

QWidget *HomePage::current() const
{
    return m_stack->currentWidget();
}

void HomePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    choose();
}

// The desktop flag wins over the width; without it, a window 900 wide gets the tablet layout and
// one 899 wide the phone layout. A layout is built once and stays in the stack, so going back to
// it keeps its widgets and whatever state they hold.
void HomePage::choose()
{
    QWidget *target = m_splashScreen;
    if (!m_splash && m_state.desktop) {
        if (!m_desktop) {
            m_desktop = new DesktopHome(m_state, DesktopSeams::system(), this);
            m_stack->addWidget(m_desktop);
        }
        target = m_desktop;
    } else if (!m_splash && screenWidth() >= tabletWidth) {
        if (!m_tablet) {
            m_tablet = new TabletHome(*m_controller, m_screen, this);
            m_stack->addWidget(m_tablet);
        }
        target = m_tablet;
    } else if (!m_splash) {
        if (!m_phone) {
            m_phone = new PhoneHome(*m_controller, m_screen, this);
            m_stack->addWidget(m_phone);
        }
        target = m_phone;
    }
    // This runs on every state change and resize, so the stack is touched only when the choice
    // really differs.
    if (m_stack->currentWidget() != target)
        m_stack->setCurrentWidget(target);
}

QCoro::Task<> HomePage::startShares()
{
    // The local copy keeps the receiver alive while the coroutine is suspended, independently of
    // m_seams.
    const std::shared_ptr<ShareReceiver> shares = m_seams.shares;
    const QList<SharedItem> items = co_await shares->initial();
    // The items are taken before reset(), which clears them at the source, and reset() comes
    // before storing, so a failure in received() doesn't leave them to be delivered again.
    shares->reset();
    co_await received(items);
}

QCoro::Task<> HomePage::received(QList<SharedItem> items)
{
    // An ordinary start without shared files ends here, before anything is stored or opened.
    if (items.isEmpty())
        co_return;
    co_await m_screen.run<std::optional<QString>>(
        m_state.addShared(std::move(items)), [this](const std::optional<QString> &id) { openStored(id); },
        platform::ui::Surface::messageBar().worded(order_intake::tr(u"Δεν διαβάστηκε: {0}"_s)));
}

void HomePage::openStored(const std::optional<QString> &id)
{
    if (id)
        openId(*id);
}

int HomePage::screenWidth() const
{
    return window()->width();
}

// A zero minimum lets the window become narrower than the layout now shown needs. Otherwise a
// tablet layout could hold the window wide and the change to the phone layout would never be
// reached.
QSize HomePage::minimumSizeHint() const
{
    return {0, 0};
}

// From 900 up, the item is only selected in the controller, and the order appears beside the list.
// Below that there is no room for both, so the order gets a page of its own.
void HomePage::openMail(const MailHeader &header)
{
    if (screenWidth() >= tabletWidth) {
        m_controller->select(header);
        return;
    }
    openFullPage(this, new OrderPage(m_state, header));
}

// The desktop layout looks the id up itself. For the touch layouts the first match in allMails()
// is opened and the search stops; an unknown id is ignored without a message.
void HomePage::openId(const QString &id)
{
    if (m_desktop && m_state.desktop) {
        m_desktop->selectId(id);
        return;
    }
    for (const MailHeader &header : m_state.allMails()) {
        if (header.id == id) {
            openMail(header);
            return;
        }
    }
}

void HomePage::toast(const QString &text)
{
    platform::ui::MessageBar::show(this, text);
}

void HomePage::open(Screen screen)
{
    ScreenRequest request{this, &m_state, QString(), {}, std::nullopt};
    if (screen == Screen::assistant) {
        // The request is handed to the registry and its callback may be called after this page is
        // gone, so it holds a QPointer and does nothing once that is null.
        const QPointer<HomePage> self(this);
        request.openMail = [self](const MailHeader &header) {
            if (self)
                self->openMail(header);
        };
        // With the assistant switched off, the help screen opens in its place, with an argument
        // that tells the user why. The openMail callback set above stays in the request.
        if (!m_state.settings.aiAssistant) {
            screen = Screen::help;
            request.argument = order_intake::tr(u"Ο Βοηθός AI δεν είναι ενεργός (Ρυθμίσεις → AI). Μέχρι τότε απαντώ σε "
                                                u"ερωτήσεις για τη χρήση της εφαρμογής."_s);
        }
    }
    ScreenRegistry::instance().open(screen, std::move(request));
}

// Doesn't wait for the dialog: it returns false while the dialog is still open, so the caller
// gives up its action. After changing the setting the user has to start the action again.
bool HomePage::aiReady()
{
    if (m_state.settings.aiOcr)
        return true;
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Ανάγνωση φωτογραφιών"_s));
    dialog->setObjectName(u"aiReadyDialog"_s);
    dialog->setText(order_intake::tr(u"Οι φωτογραφίες και τα σαρωμένα PDF διαβάζονται με AI στο internet (Claude, "
                                     u"Gemini ή ChatGPT), με κλειδί API της εταιρείας.\n\nΡυθμίσεις → AI → «Ανάγνωση "
                                     u"φωτογραφιών»."_s));
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    QPushButton *toSettings = dialog->addAction(order_intake::tr(u"Ρυθμίσεις"_s), QDialog::Accepted, true);
    toSettings->setObjectName(u"openSettings"_s);
    tipped(u"Ρυθμίσεις"_s, toSettings);
    m_screen.run<int>(dialog->run(), [this, dialog](int answer) {
        dialog->deleteLater();
        if (answer == QDialog::Accepted)
            open(Screen::settings);
    });
    return false;
}

// Gives none when the picture can't be read yet. The type is judged by the file's ending alone,
// whatever its case: "Order.PDF" counts as a PDF and skips the aiReady() check, while other
// endings are treated as pictures and need it.
QCoro::Task<std::optional<QString>> HomePage::storeFile(QString path)
{
    const bool pdf = path.toLower().endsWith(u".pdf"_s);
    if (!pdf && !aiReady())
        co_return std::nullopt;
    const QByteArray bytes = co_await m_screen.alive(images::orderFileBytes(path));
    const QString id = co_await m_state.addScan(bytes, pdf);
    co_return id;
}

// The setting is checked before the camera or gallery opens, so nobody takes a photo that would
// then be dropped. The picture is shrunk to a JPEG before it is stored, and a cancelled choice
// stores nothing.
QCoro::Task<std::optional<QString>> HomePage::storePhoto(PhotoFrom from)
{
    if (!aiReady())
        co_return std::nullopt;
    const std::optional<QByteArray> photo = co_await m_screen.alive(m_seams.takePhoto(this, from));
    if (!photo)
        co_return std::nullopt;
    const QByteArray bytes = co_await m_screen.alive(images::shrinkToJpeg(*photo));
    const QString id = co_await m_state.addScan(bytes, false);
    co_return id;
}

QCoro::Task<std::optional<QString>> HomePage::storeVoice()
{
    const std::optional<VoiceOrder> voice = co_await m_screen.alive(m_seams.dictate(this));
    // A dictation that ended without lines counts as cancelled, so no empty order is stored.
    if (!voice || voice->lines.isEmpty())
        co_return std::nullopt;
    const QString id = co_await m_state.addVoice(voice->customer, voice->lines);
    co_return id;
}

QCoro::Task<std::optional<QString>> HomePage::storePaste()
{
    const QString text = m_seams.clipboardText();
    // Trimming is only for this test: a clipboard with nothing but spaces or line breaks counts as
    // empty, but other text is stored exactly as copied.
    if (text.trimmed().isEmpty()) {
        toast(order_intake::tr(u"Το πρόχειρο είναι άδειο. Αντιγράψτε πρώτα το μήνυμα."_s));
        co_return std::nullopt;
    }
    const QString id = co_await m_state.addText(text);
    co_return id;
}

// Offers the sources that suit the device. The desktop gets five entries: suite, repeat, scanner,
// file and paste. Otherwise camera, gallery and voice replace the scanner, and a note closes the
// list, which makes eight. Each selectable key must have a branch in storeFrom(), or choosing it
// does nothing.
QCoro::Task<> HomePage::newOrder()
{
    const bool desktop = m_state.desktop;
    // The texts are plain pointers so that nullptr can stand for no subtitle. Title and subtitle
    // are translated here, so callers pass the Greek source text; the key and the icon name are
    // left as they are.
    const auto entry = [](const char16_t *key, const char16_t *icon, const char16_t *title,
                          const char16_t *subtitle) {
        return platform::ui::SheetEntry{QString::fromUtf16(key), QString::fromUtf16(icon),
                                        order_intake::tr(QString::fromUtf16(title)),
                                        subtitle ? order_intake::tr(QString::fromUtf16(subtitle)) : QString()};
    };
    const char16_t *handwritten = u"Χειρόγραφη ή τυπωμένη παραγγελία";
    QList<platform::ui::SheetEntry> entries{
        entry(u"suite", u"link", u"Από Prospira", nullptr),
        entry(u"repeat", u"replay", u"Ξανά την προηγούμενη", u"Ίδια είδη με την τελευταία παραγγελία του πελάτη")};
    if (desktop) {
        entries.append(entry(u"scanner", u"scanner", u"Από σαρωτή", handwritten));
    } else {
        entries.append(entry(u"camera", u"photo_camera", u"Φωτογραφία με την κάμερα", handwritten));
        entries.append(entry(u"gallery", u"photo_library", u"Φωτογραφία από τη συλλογή", nullptr));
        entries.append(
            entry(u"voice", u"mic", u"Φωνητική παραγγελία", u"Πείτε τα είδη και γράφονται μόνα τους"));
    }
    entries.append(entry(u"file", u"picture_as_pdf", u"Σαρωμένο PDF ή εικόνα από αρχείο", nullptr));
    entries.append(entry(u"paste", u"content_paste", u"Επικόλληση κειμένου",
                         u"Μήνυμα που αντιγράψατε από Viber, WhatsApp, SMS…"));
    if (!desktop) {
        platform::ui::SheetEntry note = entry(
            u"", u"info_outline",
            u"Μπορείτε και από το Viber/WhatsApp: πατήστε παρατεταμένα το μήνυμα ή τη φωτογραφία → Κοινοποίηση → "
            u"Tallibo.",
            nullptr);
        // The note has an empty key that no branch handles, so it must not be selectable.
        note.selectable = false;
        entries.append(note);
    }
    const std::optional<QString> key = co_await m_screen.alive(platform::ui::chooseFromSheet(this, entries));
    if (key)
        co_await newOrderFrom(*key);
}

// Not a coroutine itself: it hands back the task of m_screen.run(), and the key moves into
// storeFrom(), which keeps its own copy across its waits.
QCoro::Task<> HomePage::newOrderFrom(QString key)
{
    return m_screen.run<std::optional<QString>>(storeFrom(std::move(key)),
                                                [this](const std::optional<QString> &id) { openStored(id); });
}

QCoro::Task<std::optional<QString>> HomePage::storeFrom(QString key)
{
    // Stays empty when the user cancels, when aiReady() refuses or when the key is unknown, and
    // openStored() then does nothing.
    std::optional<QString> id;
    if (key == u"suite") {
        const QVariant given =
            co_await ScreenRegistry::instance().open(Screen::transferCode, {this, &m_state, QString(), {}, std::nullopt});
        // An invalid QVariant means that the screen closed without a result; converting it
        // regardless would give an empty id instead of none.
        if (given.isValid())
            id = given.toString();
    } else if (key == u"repeat") {
        id = co_await pickRepeat(this, m_state);
    } else if (key == u"scanner") {
        if (aiReady())
            id = co_await m_state.scanFromScanner();
    } else if (key == u"voice") {
        id = co_await storeVoice();
    } else if (key == u"paste") {
        id = co_await storePaste();
    } else if (key == u"file") {
        const std::optional<QString> path = co_await m_screen.alive(m_seams.chooseFile(this));
        if (path)
            id = co_await storeFile(*path);
    } else if (key == u"camera" || key == u"gallery") {
        id = co_await storePhoto(key == u"camera" ? PhotoFrom::camera : PhotoFrom::gallery);
    }
    co_return id;
}

// Takes the header by value because it is still needed after the dialog, when the caller's own may
// be gone. Items that isScan() rejects are left alone without a question.
QCoro::Task<> HomePage::deleteScan(MailHeader header)
{
    if (!AppState::isScan(header.id))
        co_return;
    auto *dialog = new platform::ui::Dialog(this, order_intake::tr(u"Διαγραφή"_s));
    dialog->setObjectName(u"deleteScanDialog"_s);
    dialog->setText(order_intake::tr(u"Να σβηστεί αυτή η φωτογραφία/μήνυμα από την εφαρμογή;"_s));
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), QDialog::Rejected)->setObjectName(u"cancel"_s);
    QPushButton *remove = dialog->addAction(order_intake::tr(u"Διαγραφή"_s), QDialog::Accepted, true);
    remove->setObjectName(u"confirm"_s);
    tipped(u"Διαγραφή"_s, remove);
    const int answer = co_await m_screen.alive(dialog->run());
    // deleteLater() waits for the event loop, since the dialog's own code may still be on the
    // stack when this resumes.
    dialog->deleteLater();
    if (answer == QDialog::Accepted)
        co_await m_state.deleteScan(header.id);
}

} // namespace order_intake
