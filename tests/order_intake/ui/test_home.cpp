// The root screen over a real state: the list filter and figures of the touch
// layouts, the splash and the layout each width calls for, an order kept open
// across the breakpoints, files shared through a recording receiver, and the
// new-order sheet with its actions over recording platform seams.
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/models/mail_filter_model.h"
#include "order_intake/models/mail_list_model.h"
#include "order_intake/ui/desktop/desktop_home.h"
#include "order_intake/ui/home/home_controller.h"
#include "order_intake/ui/home/home_layouts.h"
#include "order_intake/ui/home/home_page.h"
#include "order_intake/ui/order_page/order_page.h"
#include "order_intake/ui/order_page/touch_layout.h"
#include "order_intake/ui/theme.h"
#include "platform/ui/durations.h"
#include "platform/ui/icons.h"
#include "platform/ui/list_entry.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>

using namespace order_intake;
using namespace Qt::StringLiterals;
using test_support::syncAwait;

// The filter table has a column of this enum, and QTest::addColumn needs the type declared. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(order_intake::HomeChip)

namespace {

// Shares that the test hands in, remembering how often it was reset.
class RecordingShares : public ShareReceiver
{
public:
    // Handed out by initial() and emptied by reset(), so a share that was already taken is not
    // delivered a second time.
    QList<SharedItem> startItems;
    int resets = 0;

    // Returns a copy: the items stay here until reset() is called.
    QCoro::Task<QList<SharedItem>> initial() override { co_return QList<SharedItem>(startItems); }
    void reset() override
    {
        ++resets;
        startItems.clear();
    }
    // Plays the part of a share that arrives while the app is running, in contrast to the start-up
    // items.
    void share(const QList<SharedItem> &items) { Q_EMIT received(items); }
};

// What the new-order actions get from the platform, and what they asked of it.
struct FakePlatform
{
    // An empty optional means that the user chose nothing; the same goes for the photo and the
    // voice order.
    std::optional<QString> file;
    QString clipboard;
    std::optional<QByteArray> photo;
    std::optional<VoiceOrder> voice;
    // Filled on each request, even when no photo comes back, so a test can prove that nobody
    // asked.
    QList<PhotoFrom> photosAsked;
};

// The age counts back from now: 60 makes a mail one hour old.
MailHeader header(const QString &id, const QString &from, const QString &name, const QString &subject, int minutes)
{
    return {id, from, name, subject, QDateTime::currentDateTime().addSecs(-60 * minutes), false};
}

} // namespace

// The state, the mail source and startState() come from the base class. A test first changes the
// state as it needs, then calls show(), because the page is built from what it finds there.
class HomeTest : public OrderStateTest
{
    Q_OBJECT

private:
    HomeSeams seams()
    {
        HomeSeams made;
        made.shares = m_shares;
        // The lambdas keep a pointer to the fake, not a copy of its values. What a test writes
        // into m_fake is therefore read when the action runs, even if the page already exists.
        FakePlatform *fake = &m_fake;
        made.chooseFile = [fake](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return fake->file; };
        made.clipboardText = [fake] { return fake->clipboard; };
        made.takePhoto = [fake](QWidget *, PhotoFrom from) -> QCoro::Task<std::optional<QByteArray>> {
            // Noted before the answer is given, so a request that yields no photo counts as well.
            fake->photosAsked.append(from);
            co_return fake->photo;
        };
        made.dictate = [fake](QWidget *) -> QCoro::Task<std::optional<VoiceOrder>> { co_return fake->voice; };
        return made;
    }

    // The root screen on a page stack in a window of the width, past its splash.
    HomePage *show(int width)
    {
        m_window = screen_fixture::themedWindow({width, 800}, Brightness::light);
        auto [stack, home] = screen_fixture::stackedHome(m_window.get());
        m_stack = stack;
        auto *page = new HomePage(*m_state, seams());
        home->layout()->addWidget(page);
        m_home = page;
        // Runs the event loop until the splash is gone. On a timeout the result is null, which is
        // why callers wrap the call in QVERIFY.
        if (!QTest::qWaitFor([page] { return !page->splash(); }))
            return nullptr;
        return page;
    }

    // Reads the filtered model and not the widget, so the result is the same whichever layout is
    // showing. The order of the ids is the order of the rows.
    QStringList listedIds() const
    {
        QStringList ids;
        const MailFilterModel &filtered = m_home->controller().filtered();
        for (int row = 0; row < filtered.rowCount(); ++row)
            ids.append(filtered.index(row, 0).data(MailListModel::idRole).toString());
        return ids;
    }

    // Shared with the page through seams(), so the test can emit shares and count resets on the
    // very object the page listens to.
    std::shared_ptr<RecordingShares> m_shares;
    FakePlatform m_fake;
    std::unique_ptr<QWidget> m_window;
    // Neither pointer owns anything: both point into the widgets of m_window and are valid from
    // show() until cleanup(). layoutChoice() builds its own page and does not set them.
    platform::ui::PageStack *m_stack = nullptr;
    HomePage *m_home = nullptr;

private Q_SLOTS:
    void initTestCase() { screen_fixture::setUp(); }

    void init()
    {
        OrderI18n::use(u"el");
        // Short, but long enough for a message bar to be seen.
        platform::ui::Durations::setScale(0.1);
        // Has to come before the lines below, which write into the state it prepares.
        startState();
        m_state->busy = false;
        m_shares = std::make_shared<RecordingShares>();
        m_fake = {};
        // One mail for each case: an order that waits, a newsletter that is no order, and one that
        // is marked as sent just below. That leaves exactly one waiting order.
        m_state->mails = {header(u"imap:1"_s, u"orders@alfa.gr"_s, u"Μάρκετ Άλφα"_s, u"Παραγγελία 17"_s, 5),
                          header(u"imap:2"_s, u"news@supplier.com"_s, u"Προμηθευτής"_s, u"Νέα προϊόντα"_s, 30),
                          header(u"imap:3"_s, u"nikos@kava.gr"_s, u"Κάβα"_s, u"Τιμές"_s, 60)};
        m_state->sent.add(u"imap:3"_s);
    }

    void cleanup()
    {
        // The window goes first, because its page was built on a reference to the state. Resetting
        // the state earlier would leave the widgets with a dangling reference while they close.
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    void filter_data()
    {
        QTest::addColumn<HomeChip>("chip");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        // The newsletter is left out because it is no order.
        QTest::newRow("orders") << HomeChip::orders << QString() << QStringList{u"imap:1"_s};
        QTest::newRow("all") << HomeChip::all << QString() << QStringList{u"imap:1"_s, u"imap:2"_s, u"imap:3"_s};
        // A sent mail that is no order is listed under the sent chip.
        QTest::newRow("sent") << HomeChip::sent << QString() << QStringList{u"imap:3"_s};
        QTest::newRow("address word") << HomeChip::all << u"supplier"_s << QStringList{u"imap:2"_s};
        // The search has neither the capital nor the accent of Κάβα and still finds it.
        QTest::newRow("accents ignored") << HomeChip::all << u"καβα"_s << QStringList{u"imap:3"_s};
        // Without a letter or digit there is nothing to search for, so the list stays whole
        // instead of turning empty.
        QTest::newRow("only punctuation") << HomeChip::all << u"!!"_s
                                          << QStringList{u"imap:1"_s, u"imap:2"_s, u"imap:3"_s};
    }

    // The chip and the search filter the list; the waiting figure never follows them.
    void filter()
    {
        QFETCH(HomeChip, chip);
        QFETCH(QString, search);
        QFETCH(QStringList, ids);
        QVERIFY(show(1024));
        HomeController &controller = m_home->controller();
        // Read before any filter is set and again afterwards; both must give 1, for imap:1.
        QCOMPARE(controller.waiting(), 1);
        controller.setChip(chip);
        controller.setSearch(search);
        QCOMPARE(listedIds(), ids);
        // The chip buttons are named after the number of the enum value, so reordering HomeChip
        // changes the names this looks up.
        QVERIFY(m_home->tabletHome()->findChild<QAbstractButton *>(u"chip%1"_s.arg(int(chip)))->isChecked());
        QCOMPARE(controller.waiting(), 1);
        QCOMPARE(m_home->tabletHome()->ordersEntry()->badge(), 1);
    }

    void layoutChoice_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("shown");
        QTest::newRow("desktop") << 1280 << true << u"DesktopHome"_s;
        // The desktop flag beats the width: 700 without it would give the phone layout.
        QTest::newRow("narrow desktop") << 700 << true << u"DesktopHome"_s;
        // 900 is the first width of the tablet layout and 899 the last of the phone, so the two
        // rows pin the limit from both sides.
        QTest::newRow("tablet") << 900 << false << u"tabletHome"_s;
        QTest::newRow("phone") << 899 << false << u"phoneHome"_s;
    }

    // The splash first, then the layout the desktop flag and the width call for.
    void layoutChoice()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        QFETCH(QString, shown);
        // Set before the page is built, so the first layout after the splash already follows it.
        m_state->desktop = desktop;
        m_window = screen_fixture::themedWindow({width, 800}, Brightness::light);
        auto [stack, home] = screen_fixture::stackedHome(m_window.get());
        auto *page = new HomePage(*m_state, seams());
        home->layout()->addWidget(page);
        // Checked straight after construction, with no waiting in between, as the splash goes away
        // by itself once the event loop runs.
        QVERIFY(page->splash());
        QCOMPARE(page->current()->objectName(), u"splash"_s);
        QCOMPARE(page->current()->findChild<QLabel *>(u"splashName"_s)->text(), u"Tallibo"_s);
        QTRY_VERIFY(!page->splash());
        if (shown == u"DesktopHome")
            QCOMPARE(page->current(), page->desktopHome());
        else
            QCOMPARE(page->current()->objectName(), shown);
    }

    // An order open beside the list stays open while the width goes below 900 and back.
    void acrossBreakpoints()
    {
        // The content has to be in the source before the mail is opened, since opening reads it
        // from there.
        m_source->messages.insert(u"imap:1"_s, MailRead{u"orders@alfa.gr"_s, u"Μάρκετ Άλφα"_s, u"Παραγγελία 17"_s,
                                                        u"Σιρόπι φράουλα 2 κιβ"_s, {u"Σιρόπι φράουλα 2 κιβ"_s}, {}});
        QVERIFY(show(1024));
        m_home->openMail(m_state->mails.first());
        TabletHome *tablet = m_home->tabletHome();
        // The page and the touch layout inside it are both waited for; the layout may come later
        // than the page.
        QTRY_VERIFY(tablet->orderPage() && tablet->orderPage()->touchLayout());
        // A QPointer turns null when its widget is deleted. The comparison after the last resize
        // thus fails if the page was thrown away and built again.
        const QPointer<OrderPage> page = tablet->orderPage();
        QVERIFY(!tablet->placeholder()->isVisibleTo(tablet));

        m_window->resize(600, 800);
        QTRY_COMPARE(m_home->current(), m_home->phoneHome());
        // 600 is the narrowest width with two columns; one pixel less, below, gives a single one.
        QVERIFY(m_home->phoneHome()->list()->twoColumns());
        QCOMPARE(m_home->controller().selected()->id, u"imap:1"_s);
        m_window->resize(599, 800);
        QTRY_VERIFY(!m_home->phoneHome()->list()->twoColumns());

        m_window->resize(1100, 800);
        QTRY_COMPARE(m_home->current(), m_home->tabletHome());
        QCOMPARE(tablet->orderPage(), page.data());
        QVERIFY(page->controller().order());
        // The state must still hold the very same order object, not a second one read from the
        // mail.
        QCOMPARE(m_state->openOrder, page->controller().order());
    }

    // Another language builds the layout anew, keeping the chip, the search and the open item.
    void language()
    {
        QVERIFY(show(1024));
        m_home->controller().setChip(HomeChip::all);
        m_home->controller().setSearch(u"alfa"_s);
        m_home->controller().select(m_state->mails.first());
        OrderI18n::use(u"en");
        // Fetched only after the switch, because a pointer taken earlier would belong to the
        // layout that was replaced.
        TabletHome *tablet = m_home->tabletHome();
        QVERIFY(tablet);
        QCOMPARE(m_home->current(), tablet);
        QCOMPARE(tablet->ordersEntry()->text(), u"Orders"_s);
        QCOMPARE(tablet->findChild<QLineEdit *>(u"search"_s)->text(), u"alfa"_s);
        // The 1 is the number of HomeChip::all, which was set above.
        QVERIFY(tablet->findChild<QAbstractButton *>(u"chip1"_s)->isChecked());
        QTRY_VERIFY(tablet->orderPage());
        QCOMPARE(tablet->orderPage()->controller().mail().id, u"imap:1"_s);
        OrderI18n::use(u"el");
    }

    // Switching to dark while running recolours what both layouts styled themselves.
    void darkWhileRunning()
    {
        QVERIFY(show(1024));
        // Going to the phone width and back makes both layouts exist before the theme changes, so
        // the recolouring meets widgets that were already styled in light.
        m_window->resize(600, 800);
        QTRY_COMPARE(m_home->current(), m_home->phoneHome());
        m_window->resize(1024, 800);
        QTRY_COMPARE(m_home->current(), m_home->tabletHome());
        // The bar is drawn by the rule of the window's theme.
        const auto barStyle = [this] { return m_window->styleSheet(); };
        // Looks the label up on each call, so it reads the picture shown at that moment and not
        // one from before the change.
        const auto markShown = [this] { return m_home->tabletHome()->placeholder()->findChild<QLabel *>()->pixmap().toImage(); };
        const platform::ui::Scheme light = appTheme(Brightness::light, false).scheme;
        const platform::ui::Scheme dark = appTheme(Brightness::dark, false).scheme;
        // Compared as text, so the spacing and the colour format with its alpha digits must match
        // the style sheet exactly.
        const auto barRule = [](const platform::ui::Scheme &scheme) {
            return u"QWidget#bottomBar { background: %1;"_s.arg(scheme.surfaceContainer.name(QColor::HexArgb));
        };
        QVERIFY(barStyle().contains(barRule(light)));

        platform::ui::applyTheme(m_window.get(), appTheme(Brightness::dark, false));
        QVERIFY(barStyle().contains(barRule(dark)));
        // The light rule has to be gone altogether; a dark rule merely appended after it would not
        // be enough.
        QVERIFY(!barStyle().contains(barRule(light)));
        // Compares pixels with a freshly drawn icon of the same name, size and dark outline
        // colour.
        QCOMPARE(markShown(), platform::ui::icon(u"drafts"_s, 64, dark.outline).pixmap(64).toImage());
    }

    void watermark_data()
    {
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("shown");
        // The logo shows only when both the picture and the setting are there; each of the other
        // rows takes one of them away.
        QTest::newRow("logo, setting on") << true << true << true;
        QTest::newRow("logo, setting off") << true << false << false;
        QTest::newRow("no logo") << false << true << false;
    }

    // The phone's list shows the company logo behind its rows while the setting asks for it.
    void watermark()
    {
        QFETCH(bool, logo);
        QFETCH(bool, setting);
        QFETCH(bool, shown);
        // A real picture encoded as PNG in memory, so that it can be decoded like a company logo.
        // Without it the state keeps what it started with.
        if (logo) {
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
            m_state->logo = png;
        }
        m_state->settings.logoWatermark = setting;
        QVERIFY(show(390));
        QCOMPARE(m_home->phoneHome()->list()->hasWatermark(), shown);
    }

    // Deleting the scan that is open beside the list shows the placeholder again.
    void deletedSelection()
    {
        // Stored before the page is shown, so the scan is in the list from the start. The returned
        // id is used to open it and to delete it.
        const QString id = syncAwait(m_state->addText(u"2 κιβ νερό"_s));
        QVERIFY(show(1024));
        m_home->openId(id);
        TabletHome *tablet = m_home->tabletHome();
        QTRY_VERIFY(tablet->orderPage());
        syncAwait(m_state->deleteScan(id));
        // The selection has to be cleared by the time the deletion has finished, while the page
        // beside the list may go a little later and is polled.
        QVERIFY(!m_home->controller().selected());
        QTRY_VERIFY(!tablet->orderPage());
        QVERIFY(tablet->placeholder()->isVisibleTo(tablet));
    }

    // A start-up share is stored and opened once, and the receiver is reset;
    // a batch with nothing to store opens nothing.
    void shares()
    {
        // Has to be filled before show(), because the page asks for the start-up shares on its own
        // while starting.
        m_shares->startItems = {{u"text"_s, u"Σιρόπι φράουλα 2 κιβ"_s, u"text/plain"_s}};
        QVERIFY(show(390));
        QTRY_COMPARE(m_state->scans.size(), 1);
        QCOMPARE(m_shares->resets, 1);
        // The home screen is the first page of the stack, so 2 means that exactly one order page
        // was opened.
        QTRY_COMPARE(m_stack->count(), 2);
        auto *opened = qobject_cast<OrderPage *>(m_stack->currentWidget());
        QVERIFY(opened);
        QCOMPARE(opened->controller().mail().id, m_state->scans.first().id);
        // Closes the opened page, so that the batches below start again from a stack holding the
        // home screen alone.
        opened->finish();
        QTRY_COMPARE(m_stack->count(), 1);

        // One text of nothing but blanks and one file that does not exist: neither gives anything
        // to store.
        m_shares->share({{u"text"_s, u"   \n "_s, QString()}, {u"file"_s, u"/no/such/notes.txt"_s, u"text/plain"_s}});
        // Nothing is expected to happen, so there is no condition to poll. The pause gives a wrong
        // scan or page the time to appear before the counts are compared.
        QTest::qWait(50);
        QCOMPARE(m_state->scans.size(), 1);
        QCOMPARE(m_stack->count(), 1);

        // A link counts as content: it is stored as the second scan and opened like a text.
        m_shares->share({{u"url"_s, u"https://example.com/order/7"_s, QString()}});
        QTRY_COMPARE(m_state->scans.size(), 2);
        QTRY_COMPARE(m_stack->count(), 2);
    }

    void banners_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << 390 << true;
        QTest::newRow("tablet") << 1024 << false;
    }

    // Without a catalogue, after a failed read and with an account that failed:
    // the start banner, the failure, and on the phone the account's failure;
    // the phone's start banner has its subtitle. A new sync keeps them once.
    void banners()
    {
        QFETCH(int, width);
        QFETCH(bool, phone);
        m_state->catalog.reset();
        m_state->error = u"Δεν ήταν δυνατή η ανάγνωση των email (IMAP).\nΣύνδεση IMAP: λάθος κωδικός πρόσβασης."_s;
        m_state->readError = u"Δεν διαβάστηκε: Viber / WhatsApp: σφάλμα 500"_s;
        QVERIFY(show(width));
        // Stands in for a new sync. Banners that were added again instead of replaced would show
        // up twice in the names below.
        m_state->touch();
        QWidget *box = m_home->current()->findChild<QWidget *>(u"banners"_s);
        QStringList names;
        // Collected in layout order, so the comparison checks the order of the banners as well as
        // their presence.
        for (int i = 0; i < box->layout()->count(); ++i)
            names.append(box->layout()->itemAt(i)->widget()->objectName());
        QStringList expected{u"startBanner"_s, u"errorBanner"_s};
        if (phone)
            expected.append(u"warningBanner"_s);
        QCOMPARE(names, expected);
        auto *start = box->findChild<TouchTile *>(u"startBanner"_s);
        // isVisibleTo() asks about the subtitle relative to its tile, whatever the state of the
        // widgets above it.
        QCOMPARE(start->subtitle()->isVisibleTo(start), phone);
        QCOMPARE(box->findChild<TouchTile *>(u"errorBanner"_s)->title()->text(), *m_state->error);
        if (phone)
            QCOMPARE(box->findChild<TouchTile *>(u"warningBanner"_s)->title()->text(), *m_state->readError);
        // Long texts wrap and the tiles grow to show them whole.
        const auto wholeTitles = [box] {
            for (int i = 0; i < box->layout()->count(); ++i) {
                // The cast is unchecked. It relies on the box holding nothing but tiles, which the
                // comparison of the names has established before this runs.
                const QLabel *title = static_cast<TouchTile *>(box->layout()->itemAt(i)->widget())->title();
                if (title->height() < title->heightForWidth(title->width()))
                    return false;
            }
            return true;
        };
        // Polled, because the tiles get their final width and height only as the layouts settle.
        QTRY_VERIFY(wholeTitles());
    }

    void longPress_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::newRow("a scan asks to delete it") << true;
        QTest::newRow("a mail cannot be deleted here") << false;
    }

    void longPress()
    {
        QFETCH(bool, scan);
        // Added in both rows of the table, so the list is the same and only the pressed row
        // differs.
        const QString id = syncAwait(m_state->addText(u"2 κιβ νερό"_s));
        QVERIFY(show(390));
        HomeMailList *list = m_home->phoneHome()->list();
        const QStringList ids = listedIds();
        // The row number comes from the filtered model and is used on the model of the list, so
        // both must have the same order.
        const QModelIndex index = list->model()->index(int(ids.indexOf(scan ? id : u"imap:1"_s)), 0);
        QVERIFY(index.isValid());
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        // Keeps the event loop running while the button is down, so the hold can be noticed before
        // the release.
        QTest::qWait(700);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        // The held row opened nothing.
        QCOMPARE(m_stack->count(), 1);
        platform::ui::Overlay *dialog = nullptr;
        // A plain wait whose result is compared, as no dialog is the right outcome for a mail.
        // That case takes the full 500 ms.
        const bool asked = QTest::qWaitFor([&] {
            dialog = m_window->findChild<platform::ui::Overlay *>(u"deleteScanDialog"_s);
            return dialog && dialog->isVisible();
        }, 500);
        QCOMPARE(asked, scan);
        if (!scan)
            return;
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"confirm"_s), Qt::LeftButton);
        QTRY_VERIFY(m_state->scans.isEmpty());
    }

    void sheet_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QStringList>("keys");
        // The names are listed in the order of the rows, without their common prefix.
        QTest::newRow("desktop") << true
                                 << QStringList{u"suite"_s, u"repeat"_s, u"scanner"_s, u"file"_s, u"paste"_s};
        // The last touch row has a name no longer than the prefix, so cutting the prefix off
        // leaves an empty string.
        QTest::newRow("touch") << false
                               << QStringList{u"suite"_s, u"repeat"_s, u"camera"_s, u"gallery"_s, u"voice"_s,
                                              u"file"_s, u"paste"_s, QString()};
    }

    // The sheet offers the scanner on the desktop, the camera, gallery and voice elsewhere.
    void sheet()
    {
        QFETCH(bool, desktop);
        QFETCH(QStringList, keys);
        QVERIFY(show(390));
        // Changed only after the phone layout is up, so the flag affects what the sheet offers and
        // not which home layout was chosen at the start.
        m_state->desktop = desktop;
        // Started without waiting for its end: the sheet stays open until something is chosen, and
        // the test itself makes that choice further down.
        m_home->screen().run(m_home->newOrder());
        QList<platform::ui::ListEntry *> rows;
        // The search is repeated in each round of the polling, so rows holds the entries found
        // when the condition became true.
        QTRY_VERIFY(!(rows = m_window->findChildren<platform::ui::ListEntry *>()).isEmpty());
        QStringList offered;
        for (const platform::ui::ListEntry *row : std::as_const(rows))
            offered.append(row->objectName().mid(QStringLiteral("sheet-").size()));
        QCOMPARE(offered, keys);
        // The fake clipboard is empty here, so choosing paste must end in a message instead of an
        // order.
        QTest::mouseClick(m_window->findChild<platform::ui::ListEntry *>(u"sheet-paste"_s), Qt::LeftButton);
        QTRY_VERIFY(platform::ui::MessageBar::current(m_window.get()));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("aiDialog");
        // Blanks around the text do no harm, but a clipboard with nothing else, in the next row,
        // stores nothing.
        QTest::newRow("paste") << u"paste"_s << QByteArray() << u"  2 κιβ νερό\n"_s << false << 1 << false;
        QTest::newRow("blank clipboard") << u"paste"_s << QByteArray() << u" \n\t"_s << false << 0 << false;
        QTest::newRow("pdf without AI") << u"file"_s << QByteArray("pdf") << QString() << false << 1 << false;
        // A picture has to be read by the AI, so without it nothing is stored and the dialog
        // appears. The PDF above is stored all the same.
        QTest::newRow("jpeg without AI") << u"file"_s << QByteArray("jpg") << QString() << false << 0 << true;
        QTest::newRow("gallery without AI") << u"gallery"_s << QByteArray() << QString() << false << 0 << true;
        QTest::newRow("voice") << u"voice"_s << QByteArray() << QString() << true << 1 << false;
        // A dictation that ended without lines counts as no order, even though it names a
        // customer.
        QTest::newRow("voice without lines") << u"voice"_s << QByteArray() << QString() << false << 0 << false;
    }

    void actions()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, file);
        QFETCH(int, stored);
        QFETCH(bool, aiDialog);
        QFETCH(QString, clipboard);
        QFETCH(bool, lines);
        // The type to test becomes the file extension, as in order-XXXXXX.pdf with the X's
        // replaced. Rows without a file never open it, so nothing is created on the disk.
        QTemporaryFile picked(QDir::tempPath() + u"/order-XXXXXX."_s + QString::fromLatin1(file));
        if (!file.isEmpty()) {
            QVERIFY(picked.open());
            // The jpg row gets the same bytes as the pdf row, so the different outcomes of the two
            // come from the extension.
            picked.write("%PDF-1.4\n");
            // Closing keeps the file; it is removed when picked goes out of scope, after the
            // action has read it.
            picked.close();
            m_fake.file = picked.fileName();
        }
        m_fake.clipboard = clipboard;
        m_fake.photo = QByteArray("photo");
        m_fake.voice = VoiceOrder{u"Κάβα"_s, lines ? QStringList{u"2 κιβ νερό"_s} : QStringList()};
        QVERIFY(show(390));
        // Waits for the whole action, so the counts that follow are compared directly and not
        // polled.
        syncAwait(m_home->newOrderFrom(key));
        QCOMPARE(m_state->scans.size(), stored);
        // Each stored order opens one page on top of home: 2 after a paste, 1 when nothing was
        // stored.
        QCOMPARE(m_stack->count(), 1 + stored);
        // The photo is asked for only once reading photos is allowed.
        QVERIFY(m_fake.photosAsked.isEmpty());
        auto *dialog = m_window->findChild<platform::ui::Overlay *>(u"aiReadyDialog"_s);
        QCOMPARE(dialog != nullptr, aiDialog);
        // Only a blank clipboard has a message of its own to check here; the other rows without a
        // stored order are covered by the counts and the dialog.
        if (key == u"paste" && stored == 0)
            QCOMPARE(platform::ui::MessageBar::current(m_window.get())->text(),
                     u"Το πρόχειρο είναι άδειο. Αντιγράψτε πρώτα το μήνυμα."_s);
    }
};

TESSARO_TEST_MAIN(HomeTest)
#include "test_home.moc"
