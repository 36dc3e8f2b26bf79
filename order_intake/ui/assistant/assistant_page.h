#pragma once

#include "order_intake/mail/model.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QAbstractButton;
class QPushButton;

namespace order_intake {

class AppState;
class Assistant;
class ChatBubble;
struct Order;
class ChatList;

// Receives the header of a mail the assistant opened.
using OpenedMail = std::function<void(const MailHeader &header)>;

// The conversation with the order assistant, without widgets: the messages,
// whether a question is pending, the model's answer while it is written and
// the seconds it has taken so far.
class AssistantSession : public QObject
{
    Q_OBJECT

public:
    enum class Role { you, bot, info };
    struct Message
    {
        Role role;
        QString text;
    };

    AssistantSession(AppState &state, OpenedMail openedMail, QObject *parent = nullptr);
    ~AssistantSession() override;

    // Greets and creates the assistant of the chosen provider (none without its key).
    QCoro::Task<> start();
    // Asks the trimmed question; nothing for a blank one, while busy or without an assistant.
    QCoro::Task<> send(QString question);
    // A new conversation; not while busy.
    void restart();
    // Learns the items the last question put on lines as the clerk's corrections.
    QCoro::Task<> confirm();

    const QList<Message> &messages() const { return m_messages; }
    bool busy() const { return m_busy; }
    const QString &liveText() const { return m_live; }
    int seconds() const { return m_seconds; }
    bool ready() const { return m_assistant != nullptr; }
    // Items set by the last question that the clerk has not confirmed.
    qsizetype unconfirmed() const;

Q_SIGNALS:
    void changed();
    // The live text changed: the list follows its end.
    void live();

private:
    void add(Role role, const QString &text);
    QCoro::Task<std::shared_ptr<Order>> openMail(QString id);

    AppState &m_state;
    OpenedMail m_openedMail;
    std::shared_ptr<Assistant> m_assistant; // shared with a pending question
    QList<Message> m_messages;
    bool m_busy = false;
    QString m_live;
    int m_seconds = 0;
    QTimer m_clock;
};

// The chat with the order assistant: the conversation, the steps of the tools,
// the local model's answer while it is written and the changes made.
class AssistantPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit AssistantPage(AppState &state, OpenedMail openedMail = {}, QWidget *parent = nullptr);

    AssistantSession &session() { return m_session; }

private:
    void sync();
    void send();

    AppState &m_state;
    AssistantSession m_session;
    ChatList *m_list;
    ChatBubble *m_liveBubble = nullptr;
    QLabel *m_liveLabel = nullptr;
    qsizetype m_shown = 0;
    QWidget *m_thinking;
    QLabel *m_thinkingText;
    QPlainTextEdit *m_field;
    QAbstractButton *m_send;
    QPushButton *m_confirm;
    QWidget *m_restart;
};

} // namespace order_intake
