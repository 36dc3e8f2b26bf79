#pragma once

// What the tests of the send actions and the order's header share: a state
// whose mail source mails orders and whose desktop services record what they
// are handed, and the order page embedded in a shown desk window, with its
// dialogs found and answered by name.

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/order_page/order_page.h"
#include "platform/ui/durations.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/overlay.h"
#include "platform/ui/page_stack.h"
#include "tests/order_intake/app/order_fixture.h"
#include "tests/order_intake/app/recording_desktop.h"
#include "tests/order_intake/ui/order_page_fixture.h"
#include "tests/order_intake/ui/screen_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

#include <memory>

namespace order_flow_fixture {

using namespace Qt::StringLiterals;

// A mail source that mails orders, or fails to while failure is set.
class SendingMailSource final : public order_intake::MailSource
{
public:
    struct Sent
    {
        QString to;
        QString fileName;
    };
    QList<Sent> sent;
    std::optional<QString> failure;

    QCoro::Task<QList<order_intake::MailHeader>> list(int) override { co_return {}; }
    QCoro::Task<order_intake::MailRead> read(QString) override
    {
        throw platform::AppError(u"Το μήνυμα δεν βρέθηκε."_s);
        co_return order_intake::MailRead();
    }
    QCoro::Task<> sendOrder(QString to, QString, QString, QString fileName, QByteArray) override
    {
        if (failure)
            throw platform::AppError(*failure);
        sent.append({to, fileName});
        co_return;
    }
    QString label() const override { return u"sending"_s; }
};

class OrderFlowTest : public QObject
{
protected:
    void setUpWindow()
    {
        screen_fixture::setUp();
    }

    void startPage()
    {
        order_intake::OrderI18n::use(u"el");
        platform::ui::Durations::setScale(0);
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_source = std::make_shared<SendingMailSource>();
        m_desktop = std::make_shared<RecordingDesktop>();
        m_state = orderState(m_root->path(), nullptr, m_desktop);
        m_state->source = m_source;
        m_state->catalog = order_page_fixture::catalog();
        // The files folder start-up makes, where sent orders are recorded.
        QVERIFY(QDir().mkpath(*m_state->storage.dataDir()));
        m_window = screen_fixture::themedWindow({1280, 720}, order_intake::Brightness::light);
        std::tie(m_stack, m_home) = screen_fixture::stackedHome(m_window.get());
        QTRY_VERIFY(m_home->isVisible());
        m_closed = 0;
        m_statuses.clear();
    }

    void stopPage()
    {
        screen_fixture::closeWindow(m_window);
        m_state.reset();
    }

    // The desk page over the fixture's order, once its red lines are known;
    // with clean, the order has no problem the gate asks about.
    order_intake::OrderPage *openPage(bool clean = false, const QString &id = u"m:7"_s)
    {
        m_order = order_page_fixture::order(*m_state, id);
        if (clean) {
            m_order->mail.lines = {m_order->rows.at(0).src};
            m_order->rows = {m_order->rows.at(0)};
            m_order->rows.first().score = 100;
        }
        order_intake::OrderPage::Hooks hooks;
        hooks.onClose = [this] { ++m_closed; };
        hooks.onStatus = [this](const QString &text) { m_statuses.append(text); };
        auto *page = new order_intake::OrderPage(*m_state, m_order->header, m_order, hooks);
        m_home->layout()->addWidget(page);
        if (!QTest::qWaitFor([page, clean] {
                return page->isVisible() && (clean || !page->controller().missLines().isEmpty());
            }))
            qWarning("the page or its red lines did not come");
        return page;
    }

    // The shown overlay of that name; none after a wait.
    platform::ui::Overlay *shownDialog(const QString &name)
    {
        platform::ui::Overlay *found = nullptr;
        const auto visible = [&] {
            for (auto *candidate : m_window->findChildren<platform::ui::Overlay *>(name)) {
                if (candidate->isVisible())
                    found = candidate;
            }
            return found != nullptr;
        };
        if (!QTest::qWaitFor(visible, 2000))
            return nullptr;
        return found;
    }

    bool dialogShown(const QString &name)
    {
        for (auto *candidate : m_window->findChildren<platform::ui::Overlay *>(name)) {
            if (candidate->isVisible())
                return true;
        }
        return false;
    }

    // Types the text key by key (Greek included).
    static void typeText(QWidget *widget, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Clicks the dialog's button of that object name, else of that text.
    static void press(platform::ui::Overlay *dialog, const QString &button)
    {
        QPushButton *target = dialog->findChild<QPushButton *>(button);
        for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
            if (!target && candidate->text() == button)
                target = candidate;
        }
        QVERIFY2(target, qPrintable(button));
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // The text of the dialog's body (the information dialog's text, a question's text).
    static QString textOf(platform::ui::Overlay *dialog)
    {
        for (const QString &name : {u"questionText"_s, u"dialogText"_s}) {
            if (auto *label = dialog->findChild<QLabel *>(name))
                return label->text();
        }
        return {};
    }

    static QString titleOf(platform::ui::Overlay *dialog)
    {
        auto *title = dialog->findChild<QLabel *>(u"dialogTitle"_s);
        return title ? title->text() : QString();
    }

    QString messageShown() const
    {
        const platform::ui::MessageBar *bar = platform::ui::MessageBar::current(m_window.get());
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<SendingMailSource> m_source;
    std::shared_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<order_intake::AppState> m_state;
    std::unique_ptr<QWidget> m_window;
    platform::ui::PageStack *m_stack = nullptr;
    QWidget *m_home = nullptr; // the page stack's first page, which holds the order page
    std::shared_ptr<order_intake::Order> m_order;
    int m_closed = 0;
    QStringList m_statuses;
};

} // namespace order_flow_fixture
