#include "order_intake/ui/help/help_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/help/order_help.h"
#include "order_intake/ui/help/chat.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QRegion>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

constexpr int questionLimit = 300;
constexpr int dialogFrom = 700;

QString inLanguage(bool english, const QString &greek, const QString &englishText)
{
    return english ? englishText : greek;
}

} // namespace

HelpChat::HelpChat(const HelpEngine &engine, bool english, const QString &appName, const QString &note)
    : m_engine(engine)
    , m_english(english)
{
    if (!note.isEmpty())
        m_messages.append({false, note, nullptr, {}});
    const QString greeting =
        english ? u"Hi! I am the %1 Assistant. Ask me how to do something in the app. "
                  u"Answers come from the user guide and work offline."_s.arg(appName)
                : u"Γεια σου! Είμαι ο Βοηθός του %1. Ρώτα με πώς γίνεται κάτι στην εφαρμογή. "
                  u"Οι απαντήσεις είναι από τον οδηγό χρήσης και δουλεύουν και χωρίς internet."_s.arg(appName);
    m_messages.append({false, greeting, nullptr, engine.starterEntries()});
}

bool HelpChat::ask(const QString &question)
{
    const QString text = question.trimmed();
    if (text.isEmpty())
        return false;
    const HelpResult result = m_engine.ask(QStringView(text).left(questionLimit));
    m_messages.append({true, text, nullptr, {}});
    if (result.best) {
        m_messages.append({false, {}, result.best, result.entries});
    } else {
        m_messages.append({false,
                           inLanguage(m_english,
                                u"Δεν βρήκα έτοιμη απάντηση γι' αυτό. Δοκίμασε με άλλες λέξεις ή διάλεξε ένα θέμα."_s,
                                u"I could not find an answer for that. Try other words or pick a topic."_s),
                           nullptr, result.entries});
    }
    return true;
}

void HelpChat::pick(const HelpEntry &topic)
{
    m_messages.append({true, topic.text(m_english).title, nullptr, {}});
    m_messages.append({false, {}, &topic, {}});
}

HelpPage::HelpPage(const HelpEngine &engine, bool english, const QString &appName, const QString &note,
                   HelpActionLabel actionLabel, QWidget *parent)
    : Page(parent)
    , m_chat(engine, english, appName, note)
    , m_actionLabel(std::move(actionLabel))
    , m_list(new ChatList(1.0, 440))
    , m_field(new QLineEdit)
{
    setObjectName(u"helpPage"_s);
    const TitledColumn frame =
        titledColumn(this, u"close"_s, inLanguage(english, u"Κλείσιμο"_s, u"Close"_s),
                     inLanguage(english, u"Βοηθός"_s, u"Assistant"_s),
                     inLanguage(english, u"Από τον οδηγό χρήσης · χωρίς internet"_s, u"From the user guide · works offline"_s),
                     [this] { closeWith(QString()); });
    platform::ui::setTextStyle(frame.caption, platform::ui::TextSize::caption);
    platform::ui::setInk(frame.caption, platform::ui::Ink::faint);
    QVBoxLayout *layout = frame.column;
    layout->addWidget(m_list, 1);

    auto *input = new QHBoxLayout;
    input->setContentsMargins(16, 8, 16, 16);
    input->setSpacing(8);
    m_field->setObjectName(u"question"_s);
    m_field->setPlaceholderText(inLanguage(english, u"Γράψε την ερώτησή σου"_s, u"Type your question"_s));
    m_field->setMaxLength(questionLimit);
    connect(m_field, &QLineEdit::returnPressed, this, &HelpPage::send);
    input->addWidget(m_field, 1);
    auto *sendButton = new SendButton(inLanguage(english, u"Ερώτηση"_s, u"Ask"_s));
    connect(sendButton, &QAbstractButton::clicked, this, &HelpPage::send);
    input->addWidget(sendButton);
    layout->addLayout(input);

    showFrom(0);
}

void HelpPage::send()
{
    const qsizetype before = m_chat.messages().size();
    if (!m_chat.ask(m_field->text()))
        return;
    m_field->clear();
    showFrom(before);
    m_list->scrollToEnd(true);
}

void HelpPage::pick(const HelpEntry *topic)
{
    const qsizetype before = m_chat.messages().size();
    m_chat.pick(*topic);
    showFrom(before);
    m_list->scrollToEnd(true);
}

QWidget *HelpPage::chipRow(const QList<const HelpEntry *> &topics, bool related)
{
    auto *row = new QWidget;
    row->setObjectName(u"chips"_s);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (related) {
        auto *label = new QLabel(inLanguage(m_chat.english(), u"Σχετικά:"_s, u"Related:"_s));
        label->setProperty("role", u"caption"_s);
        layout->addWidget(label);
    }
    auto *flow = new FlowLayout(nullptr, 8);
    for (const HelpEntry *topic : topics) {
        auto *chip = new QPushButton(topic->text(m_chat.english()).title);
        chip->setObjectName(u"chip:"_s + topic->id);
        connect(chip, &QAbstractButton::clicked, this, [this, topic] { pick(topic); });
        flow->addWidget(chip);
    }
    layout->addLayout(flow);
    return row;
}

void HelpPage::showFrom(qsizetype index)
{
    const QList<HelpMessage> &messages = m_chat.messages();
    for (qsizetype i = index; i < messages.size(); ++i) {
        const HelpMessage &message = messages[i];
        auto *bubble = new ChatBubble(message.mine);
        if (message.topic) {
            const HelpText &text = message.topic->text(m_chat.english());
            bubble->addText(text.title, true);
            bubble->addText(text.body);
            const QString label = message.topic->action.isEmpty() || !m_actionLabel
                                      ? QString()
                                      : m_actionLabel(message.topic->action);
            if (!label.isEmpty()) {
                auto *button = new QPushButton(
                    platform::ui::icon(u"open_in_new"_s, 18, platform::ui::themeOf(this).scheme.primary), label);
                button->setObjectName(u"action"_s);
                const QString action = message.topic->action;
                connect(button, &QAbstractButton::clicked, this, [this, action] { closeWith(action); });
                auto *row = new QHBoxLayout;
                row->addWidget(button);
                row->addStretch(1);
                auto *holder = new QWidget;
                holder->setLayout(row);
                row->setContentsMargins(0, 4, 0, 0);
                bubble->addWidget(holder);
            }
        } else {
            bubble->addText(message.text);
        }
        m_list->addBubble(bubble);
        if (!message.chips.isEmpty())
            m_list->addRow(chipRow(message.chips, message.topic != nullptr));
    }
}

void HelpPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // In a dialog the page takes the dialog's rounded shape.
    if (qobject_cast<platform::ui::Overlay *>(window())) {
        const int radius = platform::ui::themeOf(this).radius.dialog;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
}

void HelpPage::closeWith(const QString &action)
{
    finish(action);
    if (auto *overlay = qobject_cast<platform::ui::Overlay *>(window()))
        overlay->accept();
}

QCoro::Task<> HelpPage::show(QWidget *context, HelpPage *page, HelpAction onAction)
{
    const QPointer<QWidget> alive(context);
    const platform::ui::Completion<QVariant> result = page->result();
    if (context->window()->width() >= dialogFrom) {
        const QPointer<platform::ui::Overlay> overlay =
            new platform::ui::Overlay(context, platform::ui::Overlay::Placement::end, true);
        overlay->setPreferredWidth(520);
        overlay->setContent(page);
        page->m_field->setFocus();
        const QPointer<HelpPage> shown(page);
        co_await overlay->run();
        if (shown)
            shown->finish();
        delete overlay.data();
    } else if (platform::ui::PageStack *stack = platform::ui::PageStack::of(context)) {
        co_await stack->open(page);
    } else {
        delete page;
    }
    const QString action = (co_await result).toString();
    if (alive && !action.isEmpty() && onAction)
        onAction(action);
}

QCoro::Task<> showOrderHelp(QWidget *context, const QString &note, HelpAction open)
{
    HelpActionLabel label;
    if (open) {
        label = [](const QString &action) {
            const QString prefix = action.section(u':', 0, 0);
            if (prefix == u"settings")
                return order_intake::tr(u"Άνοιγμα ρυθμίσεων"_s);
            if (prefix == u"stats")
                return order_intake::tr(u"Άνοιγμα στατιστικών"_s);
            if (prefix == u"picking")
                return order_intake::tr(u"Άνοιγμα λίστας συλλογής"_s);
            return QString();
        };
    }
    auto *page = new HelpPage(talliboHelp(), OrderI18n::language() == u"en", u"Tallibo"_s, note, std::move(label));
    co_await HelpPage::show(context, page, std::move(open));
}

} // namespace order_intake
