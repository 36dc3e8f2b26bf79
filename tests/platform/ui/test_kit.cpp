#include "platform/ui/avatar.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/chips.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/durations.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/page_stack.h"
#include "platform/ui/responsive_host.h"
#include "platform/ui/screen_registry.h"
#include "platform/ui/text_style.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextCharFormat>

#include <memory>

using namespace platform::ui;
using namespace Qt::StringLiterals;

namespace {

template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, T &result, bool &done)
{
    result = co_await std::move(task);
    done = true;
}

} // namespace

class KitTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;

private Q_SLOTS:
    void initTestCase() { installKit(); }

    void init()
    {
        Durations::setScale(1);
        m_window = std::make_unique<QWidget>();
        applyTheme(m_window.get(), Theme::fromSeed(0xFF2563C9, false));
        m_window->resize(800, 600);
        m_window->show();
    }

    void cleanup() { m_window.reset(); }

    void durationsScale()
    {
        using namespace std::chrono_literals;
        QCOMPARE(Durations::of(450ms), 450ms);
        Durations::setScale(0.5);
        QCOMPARE(Durations::of(1500ms), 750ms);
        QVERIFY(Durations::animated());
        Durations::setScale(0);
        QCOMPARE(Durations::of(6000ms), 0ms);
        QVERIFY(!Durations::animated());
        Durations::setScale(-3);
        QCOMPARE(Durations::scale(), 0.0);
    }

    void themeIsFoundUpTheParents()
    {
        auto *inner = new QLabel(new QWidget(m_window.get()));
        QCOMPARE(themeOf(inner).scheme.primary, Theme::fromSeed(0xFF2563C9, false).scheme.primary);
        QLabel orphan;
        QVERIFY(!themeOf(&orphan).dark);
    }

    void tooltipsWaitAndStay()
    {
        QLabel label(u"x"_s);
        QCOMPARE(setTip(&label, u"βοήθεια"_s), &label);
        QCOMPARE(label.toolTip(), u"βοήθεια"_s);
        QCOMPARE(label.toolTipDuration(), 6000);
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 450);
    }

    void messageBarReplacesAndRunsItsAction()
    {
        auto *child = new QWidget(m_window.get());
        MessageBar *first = MessageBar::show(child, u"πρώτο"_s);
        QCOMPARE(MessageBar::current(m_window.get()), first);
        QCOMPARE(first->parentWidget(), m_window.get());
        QVERIFY(first->geometry().bottom() < m_window->height());
        int runs = 0;
        MessageBar *second =
            MessageBar::show(m_window.get(), u"δεύτερο"_s, MessageBar::Action{u"Αναίρεση"_s, [&runs] { ++runs; }});
        QCOMPARE(MessageBar::current(m_window.get()), second);
        QTRY_VERIFY(!first->isVisible());
        QTest::mouseClick(second->actionButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QTRY_VERIFY(!MessageBar::current(m_window.get()));
        // It goes by itself after its time.
        Durations::setScale(0.001);
        MessageBar::show(m_window.get(), u"τρίτο"_s);
        QTRY_VERIFY(!MessageBar::current(m_window.get()));
    }

    void dialogResultAndDismissal()
    {
        int result = -1;
        bool done = false;
        auto *dialog = new Dialog(m_window.get(), u"Τίτλος"_s);
        dialog->setText(u"Κείμενο"_s);
        dialog->addAction(u"Άκυρο"_s, 0);
        dialog->addAction(u"Ναι"_s, 7, true);
        capture(dialog->run(), result, done);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->geometry(), QRect(m_window->mapToGlobal(QPoint()), m_window->size()));
        QVERIFY(dialog->panel()->geometry().center().x() - m_window->width() / 2 <= 1);
        QTest::mouseClick(dialog->findChildren<QPushButton *>().last(), Qt::LeftButton);
        QTRY_VERIFY(done);
        QCOMPARE(result, 7);

        // A click on the scrim closes a dismissible dialog, not one that is not.
        done = false;
        capture(dialog->run(), result, done);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(done);
        QCOMPARE(result, int(QDialog::Rejected));
        auto *strict = new Dialog(m_window.get(), u"Αυστηρό"_s, false);
        done = false;
        capture(strict->run(), result, done);
        QTest::mouseClick(strict, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::qWait(20);
        QVERIFY(!done);
        // Its window going ends the wait.
        m_window.reset();
        QTRY_VERIFY(done);
        QCOMPARE(result, int(QDialog::Rejected));
    }

    void bottomSheetChoice()
    {
        const QList<SheetEntry> entries{{u"paste"_s, u"content_paste"_s, u"Επικόλληση κειμένου"_s, u"Μήνυμα"_s, true},
                                        {u"file"_s, u"picture_as_pdf"_s, u"Από αρχείο"_s, {}, true},
                                        {u"note"_s, u"info_outline"_s, u"Σημείωση"_s, {}, false}};
        std::optional<QString> key;
        bool done = false;
        capture(chooseFromSheet(m_window.get(), entries), key, done);
        QWidget *sheet = nullptr;
        QTRY_VERIFY((sheet = m_window->findChild<QWidget *>(u"bottomSheet"_s)) && sheet->isVisible());
        auto *note = sheet->findChild<QAbstractButton *>(u"sheet-note"_s);
        QVERIFY(!note->isEnabled());
        // The first row has the focus; Tab moves on, Space chooses.
        auto *paste = sheet->findChild<QAbstractButton *>(u"sheet-paste"_s);
        QTRY_VERIFY(paste->hasFocus());
        QTest::keyClick(paste, Qt::Key_Tab);
        auto *file = sheet->findChild<QAbstractButton *>(u"sheet-file"_s);
        QVERIFY(file->hasFocus());
        QTest::keyClick(file, Qt::Key_Space);
        QTRY_VERIFY(done);
        QCOMPARE(key, std::optional(u"file"_s));

        done = false;
        capture(chooseFromSheet(m_window.get(), entries), key, done);
        QTRY_VERIFY((sheet = m_window->findChild<QWidget *>(u"bottomSheet"_s)) && sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(done);
        QVERIFY(!key);
    }

    void pageStack()
    {
        auto *stack = new PageStack(m_window.get());
        auto *home = new QWidget;
        stack->push(home);
        stack->pop(); // never the first page
        QCOMPARE(stack->count(), 1);
        auto *page = new Page;
        auto *inner = new QLabel(page);
        QVariant result;
        bool done = false;
        capture(stack->open(page), result, done);
        QCOMPARE(stack->currentWidget(), page);
        QCOMPARE(PageStack::of(inner), stack);
        page->finish(42);
        page->finish(43); // once only
        QTRY_VERIFY(done);
        QCOMPARE(result, QVariant(42));
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentWidget(), home);
        QVERIFY(!PageStack::of(m_window.get()));
    }

    void responsiveHost()
    {
        QList<int> built;
        ResponsiveHost host({900, 600}, [&built](int layout) {
            built.append(layout);
            return new QLabel(QString::number(layout));
        });
        QCOMPARE(host.layoutFor(390), 0);
        QCOMPARE(host.layoutFor(600), 1);
        QCOMPARE(host.layoutFor(899), 1);
        QCOMPARE(host.layoutFor(1280), 2);
        host.resize(1280, 720);
        host.show();
        QTRY_COMPARE(host.layoutIndex(), 2);
        host.resize(1100, 720); // same layout: not built again
        QTest::qWait(10);
        host.resize(700, 720);
        QTRY_COMPARE(host.layoutIndex(), 1);
        QCOMPARE(built, (QList<int>{2, 1}));
        QCOMPARE(qobject_cast<QLabel *>(host.content())->text(), u"1"_s);
    }

    void chipsAndPills()
    {
        Chip chip(u"Όλα"_s, m_window.get());
        const int narrow = chip.sizeHint().width();
        QTest::mouseClick(&chip, Qt::LeftButton);
        QVERIFY(chip.isChecked());
        QVERIFY(chip.sizeHint().width() > narrow); // room for the check mark
        Pill pill(u"νέα"_s);
        QVERIFY(pill.sizeHint().width() > Pill::measure(QString(), pill.font()).width());
    }

    // A text's ink and size come from the roles of the theme it is shown in, over
    // a label's own role, and follow a switch of theme.
    void inksAndTextStylesFollowTheTheme()
    {
        const Theme light = Theme::fromSeed(0xFF2563C9, false);
        const Theme dark = Theme::fromSeed(0xFF2563C9, true);
        applyTheme(m_window.get(), light);
        auto *error = new QLabel(u"x"_s, m_window.get());
        setInk(error, Ink::error);
        auto *caption = new QLabel(u"y"_s, m_window.get());
        caption->setProperty("role", u"caption"_s);
        setInk(caption, Ink::faint);
        setTextStyle(caption, TextSize::hero, TextWeight::heavy);
        m_window->show();
        QCOMPARE(error->palette().color(QPalette::WindowText), light.roles.status.error);
        QCOMPARE(caption->palette().color(QPalette::WindowText), light.roles.textFaint);
        QCOMPARE(caption->font().pixelSize(), light.type.hero);
        QCOMPARE(caption->font().weight(), QFont::ExtraBold);
        applyTheme(m_window.get(), dark);
        QCOMPARE(error->palette().color(QPalette::WindowText), dark.roles.status.error);
        QCOMPARE(caption->palette().color(QPalette::WindowText), dark.roles.textFaint);
        // Back to the label's own role.
        setInk(caption, Ink::inherit);
        QCOMPARE(caption->palette().color(QPalette::WindowText), dark.scheme.onSurfaceVariant);
    }

    void rolesOfTheLightAndTheDark()
    {
        const Theme light = Theme::fromSeed(0xFF2563C9, false);
        const Theme dark = Theme::fromSeed(0xFF2563C9, true);
        QCOMPARE(light.roles.status.check, QColor(0xB5, 0x47, 0x08));
        QCOMPARE(dark.roles.status.check, QColor(0xF5, 0xA5, 0x24));
        QCOMPARE(light.roles.pill(PillKind::ok).background, QColor(0xE7, 0xF6, 0xEC));
        QCOMPARE(dark.roles.pill(PillKind::grey).text, QColor(0xB0, 0xBA, 0xC7));
        // The overlay: white in the dark, slate at nine tenths in the light.
        QCOMPARE(dark.roles.tint(0.5), QColor::fromRgbF(1, 1, 1, 0.5f));
        QCOMPARE(light.roles.tint(0.1), QColor::fromRgbF(0x0F / 255.f, 0x17 / 255.f, 0x2A / 255.f, 0.09f));
        // Avatars: the same colour for a name in any case; a tone's own colour.
        QCOMPARE(avatarColor(u"Σπύρος"_s, light.roles), avatarColor(u"ΣΠΎΡΟΣ"_s, light.roles));
        QVERIFY(light.roles.avatars.contains(avatarColor(u"Σπύρος"_s, light.roles)));
        QCOMPARE((AvatarLook{AvatarLook::Tone::grey, u"x"_s, {}, {}}).color(dark.roles), dark.roles.avatarGrey);
        QCOMPARE((AvatarLook{AvatarLook::Tone::done, u"x"_s, {}, {}}).color(dark.roles), QColor(0x06, 0x76, 0x47));
        QCOMPARE(initials(u"  κάβα   Νίκος Α.Ε."_s), u"ΚΝ"_s);
    }

    // A pill of a kind paints in its kind's colours, switched when the kind changes.
    void pillOfAKind()
    {
        const Theme light = Theme::fromSeed(0xFF2563C9, false);
        applyTheme(m_window.get(), light);
        auto *pill = new Pill(u"έλεγχος"_s, PillKind::warn, m_window.get());
        pill->resize(pill->sizeHint());
        const auto centre = [pill] {
            const QImage image = pill->grab().toImage();
            return image.pixelColor(5, image.height() / 2); // inside the padding before the text
        };
        QCOMPARE(centre(), light.roles.pill(PillKind::warn).background);
        pill->setKind(PillKind::red);
        QCOMPARE(*pill->kind(), PillKind::red);
        QCOMPARE(centre(), light.roles.pill(PillKind::red).background);
    }

    // The calendar takes the colours of the theme it is placed in, and the
    // range it is given: the days beside it dimmed.
    void datePickerInTheTheme()
    {
        const Theme dark = Theme::fromSeed(0xFF2563C9, true);
        applyTheme(m_window.get(), dark);
        const QDate first(2026, 3, 2), last(2026, 3, 20);
        DatePicker picker(first, last, QDate(2026, 3, 1));
        QCOMPARE(picker.selectedDate(), first); // clamped into the range
        QCOMPARE(picker.firstDayOfWeek(), Qt::Monday);
        QCOMPARE(picker.locale().language(), QLocale::Greek);
        picker.setParent(m_window.get());
        QCOMPARE(picker.weekdayTextFormat(Qt::Sunday).foreground().color(), dark.scheme.onSurface);
        QCOMPARE(picker.dateTextFormat(last.addDays(1)).foreground().color(), dark.scheme.outlineVariant);
        QVERIFY(picker.dateTextFormat(last).foreground().color() != dark.scheme.outlineVariant);
        picker.setParent(nullptr);
    }

    // The draggable sheet follows the handle, snaps to the nearest snap on
    // release, stops at its smallest and largest share, tells a tap, and
    // leaves the page above it usable.
    void draggableSheet()
    {
        Durations::setScale(0);
        QWidget page;
        applyTheme(&page, Theme::fromSeed(0xFF2563C9, false));
        page.resize(400, 1000);
        auto *above = new QPushButton(u"πάνω"_s, &page);
        above->setGeometry(10, 10, 120, 40);
        int taps = 0;
        QObject::connect(above, &QPushButton::clicked, &page, [&taps] { ++taps; });
        auto *sheet = new DraggableSheet(&page, new QLabel(u"κάρτα"_s), {});
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(sheet->share(), 0.58);
        QCOMPARE(sheet->geometry(), QRect(0, 420, 400, 580));

        QTest::mouseClick(above, Qt::LeftButton);
        QCOMPARE(taps, 1);

        QSignalSpy shares(sheet, &DraggableSheet::shareChanged);
        QSignalSpy tapped(sheet, &DraggableSheet::handleTapped);
        QWidget *grip = sheet->handle()->parentWidget();
        const QPoint start = grip->rect().center();
        const auto drag = [grip, start](int dy) {
            QTest::mousePress(grip, Qt::LeftButton, {}, start);
            QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)),
                             grip->mapToGlobal(QPointF(start + QPoint(0, dy))), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(grip, &move);
        };
        // Up by a fifth of the page: followed, then snapped up to 0.92 on release.
        drag(-200);
        QCOMPARE(sheet->share(), 0.78);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start);
        QCOMPARE(sheet->share(), 0.92);
        QCOMPARE(sheet->geometry().top(), 1000 - 920);
        // Far down: held at the smallest share.
        drag(2000);
        QCOMPARE(sheet->share(), 0.18);
        QCOMPARE(shares.last().first().toDouble(), 0.18);
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start);
        QCOMPARE(sheet->share(), 0.18);
        QCOMPARE(tapped.count(), 0);
        // A tap on the handle moves nothing.
        QTest::mouseClick(grip, Qt::LeftButton, {}, start);
        QCOMPARE(tapped.count(), 1);
        QCOMPARE(sheet->share(), 0.18);
        // The share is kept when the page changes size.
        page.resize(400, 500);
        QCOMPARE(sheet->geometry(), QRect(0, 410, 400, 90));
    }

    // Screens are opened by key with the request; a key nobody registered is
    // told missing and gives nothing.
    void screenRegistryOverItsContext()
    {
        enum class Key { one, two };
        struct Request
        {
            QString argument;
        };
        QStringList missing;
        ScreenRegistry<Key, Request> registry([&missing](Request request) -> QCoro::Task<> {
            missing.append(request.argument);
            co_return;
        });
        registry.add(Key::one, [](Request request) -> QCoro::Task<QVariant> { co_return request.argument + u"!"_s; });
        QVERIFY(registry.has(Key::one));
        QVERIFY(!registry.has(Key::two));
        QVariant result;
        bool done = false;
        capture(registry.open(Key::one, {u"α"_s}), result, done);
        QVERIFY(done);
        QCOMPARE(result.toString(), u"α!"_s);
        done = false;
        capture(registry.open(Key::two, {u"β"_s}), result, done);
        QVERIFY(done);
        QVERIFY(!result.isValid());
        QCOMPARE(missing, QStringList{u"β"_s});
        registry.remove(Key::one);
        QVERIFY(!registry.has(Key::one));
    }

    // On a dark field the drop-down is the field's colour and a light arrow:
    // no darker bevel, no dark separating line.
    void dropDownIsOnlyItsArrow()
    {
        applyTheme(m_window.get(), Theme::fromSeed(0xFF2563C9, true));
        auto *combo = new QComboBox(m_window.get());
        combo->addItem(QString());
        combo->setGeometry(20, 20, 160, 44);
        combo->show();
        const QImage image = combo->grab().toImage();
        const int field = qGray(image.pixel(combo->width() / 3, combo->height() / 2));
        // Across the right half at mid-height, inside the field's own border.
        int lightest = field;
        for (int x = combo->width() / 2; x < combo->width() - 1; ++x) {
            const int grey = qGray(image.pixel(x, combo->height() / 2));
            QVERIFY2(grey >= field - 4, qPrintable(u"dark pixel at x %1"_s.arg(x)));
            lightest = qMax(lightest, grey);
        }
        QVERIFY(lightest > field + 60);
    }
};

TESSARO_TEST_MAIN(KitTest)
#include "test_kit.moc"
