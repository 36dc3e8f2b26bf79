#include "order_intake/ui/assistant/assistant_page.h"

#include "order_intake/assistant/assistant.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/transcription.h"
#include "order_intake/ui/help/chat.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace order_intake {

namespace {

const QString localDefaultModel = u"qwen3:8b"_s;

// Loads the local model into the server; nobody waits, failures are ignored.
QCoro::Task<> warmUp(QUrl address, QString model)
{
    try {
        co_await localAi(address).warmUp(model);
    } catch (const std::exception &) {
    }
}

// A field of one to four lines whose Enter sends (Shift+Enter breaks the line).
class QuestionField : public QPlainTextEdit
{
public:
    explicit QuestionField(std::function<void()> send)
        : m_send(std::move(send))
    {
        setObjectName(u"question"_s);
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
        fitLines();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            m_send();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    void fitLines()
    {
        const int lines = std::clamp(int(document()->size().height()), 1, 4);
        const QMargins margins = contentsMargins();
        setFixedHeight(fontMetrics().lineSpacing() * lines + int(2 * document()->documentMargin()) +
                       margins.top() + margins.bottom() + 2);
    }

    std::function<void()> m_send;
};

} // namespace

AssistantSession::AssistantSession(AppState &state, OpenedMail openedMail, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_openedMail(std::move(openedMail))
{
    m_clock.setInterval(1s);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        ++m_seconds;
        Q_EMIT changed();
    });
}

AssistantSession::~AssistantSession() = default;

void AssistantSession::add(Role role, const QString &text)
{
    m_messages.append({role, text});
    Q_EMIT changed();
}

qsizetype AssistantSession::unconfirmed() const { return m_assistant ? m_assistant->unconfirmedItems() : 0; }

QCoro::Task<> AssistantSession::start()
{
    add(Role::info, order_intake::tr(u"Γεια σας! Μπορώ να βρω είδη, να διορθώσω την ανοιχτή παραγγελία ή να "
                                     u"απαντήσω για τα email.\nΠ.χ. «το passion είναι σιρόπι Giffard», «κάνε τη "
                                     u"γραμμή 2 τρία κιβώτια», «ποιες παραγγελίες δεν έχω στείλει;»"_s));
    const QPointer<AssistantSession> self(this);
    const QString provider = m_state.settings.aiProvider;
    const QString key = co_await m_state.aiKey(provider);
    if (!self)
        co_return;
    if (key.isEmpty() && provider != u"local") {
        add(Role::info, order_intake::tr(u"Λείπει το κλειδί API: Ρυθμίσεις → AI."_s));
        co_return;
    }
    const QString model = m_state.settings.aiModels.value(provider);
    if (provider == u"local")
        warmUp(m_state.aiAddresses.local, model.isEmpty() ? localDefaultModel : model);
    const MailOpener opener = [self](QString id) -> QCoro::Task<std::shared_ptr<Order>> {
        if (!self)
            co_return std::shared_ptr<Order>();
        co_return co_await self->openMail(std::move(id));
    };
    m_assistant = std::make_shared<Assistant>(m_state, provider, key, model, opener);
    connect(m_assistant.get(), &Assistant::liveText, this, [this](const QString &text) {
        m_live = text;
        Q_EMIT live();
        Q_EMIT changed();
    });
    connect(m_assistant.get(), &Assistant::step, this,
            [this](const QString &label) { add(Role::info, u"  · "_s + order_intake::tr(label) + u"…"_s); });
    Q_EMIT changed();
}

QCoro::Task<std::shared_ptr<Order>> AssistantSession::openMail(QString id)
{
    const QList<MailHeader> mails = m_state.allMails();
    const auto found = std::find_if(mails.cbegin(), mails.cend(), [&](const MailHeader &mail) { return mail.id == id; });
    if (found == mails.cend())
        co_return std::shared_ptr<Order>();
    const MailHeader header = *found;
    const QPointer<AssistantSession> self(this);
    AppState &state = m_state; // outlives the page
    std::shared_ptr<Order> order = co_await state.open(header);
    state.openOrder = order;
    state.touch(AppState::Area::openOrder);
    if (self && m_openedMail)
        m_openedMail(header);
    co_return order;
}

QCoro::Task<> AssistantSession::send(QString question)
{
    const QString text = question.trimmed();
    if (text.isEmpty() || m_busy || !m_assistant)
        co_return;
    add(Role::you, text);
    m_busy = true;
    m_seconds = 0;
    m_clock.start();
    Q_EMIT changed();
    const std::shared_ptr<Assistant> assistant = m_assistant; // lives on while the question runs
    const QPointer<AssistantSession> self(this);
    QString answer;
    try {
        answer = co_await assistant->ask(text);
    } catch (...) {
        QString failure = platform::ui::failureText(std::current_exception());
        const qsizetype at = failure.indexOf(u"Exception: ");
        if (at >= 0)
            failure.remove(at, 11);
        answer = order_intake::trf(u"Σφάλμα: {0}"_s, {failure});
    }
    if (!self)
        co_return;
    m_clock.stop();
    m_live.clear();
    m_messages.append({Role::bot, answer});
    m_messages.append({Role::info, order_intake::tr(assistant->changesNote())});
    m_busy = false;
    Q_EMIT changed();
}

void AssistantSession::restart()
{
    if (m_busy)
        return;
    if (m_assistant)
        m_assistant->reset();
    m_messages.clear();
    add(Role::info, order_intake::tr(u"Νέα συνομιλία."_s));
}

QCoro::Task<> AssistantSession::confirm()
{
    if (!m_assistant || m_busy)
        co_return;
    const std::shared_ptr<Assistant> assistant = m_assistant;
    const QPointer<AssistantSession> self(this);
    QString failure;
    try {
        co_await assistant->confirmChanges();
    } catch (...) {
        failure = platform::ui::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_messages.append({Role::info, order_intake::trf(u"Σφάλμα: {0}"_s, {failure})});
    Q_EMIT changed();
}

AssistantPage::AssistantPage(AppState &state, OpenedMail openedMail, QWidget *parent)
    : Page(parent)
    , m_state(state)
    , m_session(state, std::move(openedMail))
    , m_list(new ChatList(0.85, QWIDGETSIZE_MAX))
    , m_thinking(new QWidget)
    , m_thinkingText(new QLabel)
    , m_field(new QuestionField([this] { send(); }))
    , m_send(new SendButton(order_intake::tr(u"Αποστολή στον βοηθό"_s)))
    , m_confirm(new QPushButton(order_intake::tr(u"Επιβεβαίωση αλλαγών"_s)))
{
    setObjectName(u"assistantPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s),
                                            order_intake::tr(u"Βοηθός AI"_s),
                                            platform::ai::providerName(state.settings.aiProvider), [this] { finish(); });
    QVBoxLayout *layout = frame.column;
    QHBoxLayout *bar = frame.bar;
    m_confirm->setObjectName(u"confirm"_s);
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { m_session.confirm(); });
    bar->addWidget(m_confirm);
    auto *restart = new platform::ui::IconButton(u"refresh"_s, order_intake::tr(u"Νέα συνομιλία"_s));
    restart->setObjectName(u"restart"_s);
    connect(restart, &QAbstractButton::clicked, this, [this] { m_session.restart(); });
    m_restart = restart;
    bar->addWidget(restart);

    layout->addWidget(m_list, 1);

    auto *thinking = new QHBoxLayout(m_thinking);
    thinking->setContentsMargins(16, 4, 16, 4);
    thinking->addWidget(new ProgressCircle(16));
    m_thinkingText->setObjectName(u"thinking"_s);
    m_thinkingText->setProperty("role", u"caption"_s);
    thinking->addWidget(m_thinkingText, 1);
    layout->addWidget(m_thinking);

    auto *input = new QHBoxLayout;
    input->setContentsMargins(16, 8, 16, 16);
    input->setSpacing(8);
    m_field->setPlaceholderText(order_intake::tr(u"Ρωτήστε για την παραγγελία, τα είδη ή τα email"_s));
    input->addWidget(m_field, 1);
    connect(m_send, &QAbstractButton::clicked, this, &AssistantPage::send);
    input->addWidget(m_send, 0, Qt::AlignBottom);
    layout->addLayout(input);

    connect(&m_session, &AssistantSession::changed, this, &AssistantPage::sync);
    connect(&m_session, &AssistantSession::live, this, [this] { m_list->scrollToEnd(false); });
    setFocusProxy(m_field);
    sync();
    m_session.start();
}

void AssistantPage::send()
{
    const QString text = m_field->toPlainText();
    if (text.trimmed().isEmpty() || m_session.busy() || !m_session.ready())
        return;
    m_field->clear();
    m_session.send(text);
}

void AssistantPage::sync()
{
    const QList<AssistantSession::Message> &messages = m_session.messages();
    if (messages.size() < m_shown) { // a new conversation
        m_list->clear();
        m_liveBubble = nullptr;
        m_shown = 0;
    }
    const bool added = messages.size() > m_shown;
    if (added && m_liveBubble) { // the live answer stays last
        delete m_liveBubble;
        m_liveBubble = nullptr;
    }
    for (; m_shown < messages.size(); ++m_shown) {
        const AssistantSession::Message &message = messages[m_shown];
        if (message.role == AssistantSession::Role::info) {
            auto *note = new QLabel(message.text);
            note->setObjectName(u"note"_s);
            note->setWordWrap(true);
            note->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QFont slanted = note->font();
            slanted.setItalic(true);
            note->setFont(slanted);
            platform::ui::setTextStyle(note, platform::ui::TextSize::caption);
            platform::ui::setInk(note, platform::ui::Ink::faint);
            m_list->addRow(note);
        } else {
            auto *bubble = new ChatBubble(message.role == AssistantSession::Role::you);
            bubble->addText(message.text);
            m_list->addBubble(bubble);
        }
    }
    const QString &live = m_session.liveText();
    if (live.isEmpty() && m_liveBubble) {
        delete m_liveBubble;
        m_liveBubble = nullptr;
    } else if (!live.isEmpty()) {
        if (!m_liveBubble) {
            m_liveBubble = new ChatBubble(false);
            m_liveBubble->setObjectName(u"live"_s);
            m_liveLabel = m_liveBubble->addText(live);
            m_list->addBubble(m_liveBubble);
        } else if (m_liveLabel->text() != live) {
            m_liveLabel->setText(live);
            m_list->fit(m_liveBubble);
        }
    }
    if (added)
        m_list->scrollToEnd(false);
    m_thinking->setVisible(m_session.busy());
    m_thinkingText->setText(order_intake::trf(u"Σκέφτεται… {0}″"_s, {QString::number(m_session.seconds())}));
    m_send->setEnabled(!m_session.busy() && m_session.ready());
    m_restart->setEnabled(!m_session.busy());
    m_confirm->setVisible(m_session.unconfirmed() > 0);
    m_confirm->setEnabled(!m_session.busy());
}

} // namespace order_intake
