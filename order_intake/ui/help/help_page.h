#pragma once

#include "order_intake/help/help_engine.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QLineEdit;

namespace order_intake {

class AppState;
class ChatList;

// The button label of a topic's action; "" for no button.
using HelpActionLabel = std::function<QString(const QString &action)>;
// Opens what a topic's action names.
using HelpAction = std::function<void(const QString &action)>;

// One message of the help conversation.
struct HelpMessage
{
    bool mine = false;
    QString text;
    const HelpEntry *topic = nullptr;   // the topic the answer shows
    QList<const HelpEntry *> chips;     // topics offered below it
};

// The help conversation, without widgets: the note and greeting first, then
// questions and picked topics with their answers.
class HelpChat
{
public:
    HelpChat(const HelpEngine &engine, bool english, const QString &appName, const QString &note);

    // Adds the question (trimmed) and its answer; false for a blank question.
    bool ask(const QString &question);
    // Adds the topic's title as the user's message and the topic as the answer.
    void pick(const HelpEntry &topic);

    const QList<HelpMessage> &messages() const { return m_messages; }
    bool english() const { return m_english; }

private:
    const HelpEngine &m_engine;
    bool m_english;
    QList<HelpMessage> m_messages;
};

// The offline help as a chat: questions are answered with topics of the
// engine, topics offer a button that opens the screen they are about. The
// page finishes with the action to run ("" when it just closes).
class HelpPage : public platform::ui::Page
{
    Q_OBJECT

public:
    HelpPage(const HelpEngine &engine, bool english, const QString &appName, const QString &note,
             HelpActionLabel actionLabel, QWidget *parent = nullptr);

    const HelpChat &chat() const { return m_chat; }
    QLineEdit *field() const { return m_field; }

    // Opens the page as a dialog 520 pixels wide against the window's right
    // edge when the window is at least 700 pixels wide, else as a full page on
    // the context's page stack; completes when it closes, then runs the
    // action picked (through onAction).
    static QCoro::Task<> show(QWidget *context, HelpPage *page, HelpAction onAction);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Finishes with the action and closes the dialog that holds the page.
    void closeWith(const QString &action);
    void send();
    void pick(const HelpEntry *topic);
    // Shows the messages from index on.
    void showFrom(qsizetype index);
    QWidget *chipRow(const QList<const HelpEntry *> &topics, bool related);

    HelpChat m_chat;
    HelpActionLabel m_actionLabel;
    ChatList *m_list;
    QLineEdit *m_field;
};

// The order-intake help over its topics, in the application's language, with
// the note (when given) as the first answer. Topics of settings, statistics
// and the picking list offer their button only when open is given; open gets
// the topic's action ("settings:export", "stats", "picking") after the help closed.
QCoro::Task<> showOrderHelp(QWidget *context, const QString &note = {}, HelpAction open = {});

} // namespace order_intake
