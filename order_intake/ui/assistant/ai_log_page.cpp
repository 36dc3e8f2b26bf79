#include "order_intake/ui/assistant/ai_log_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/help/chat.h"
#include "platform/ui/fonts.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

QString aiLogWhen(const QString &stored)
{
    const QDateTime time = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!time.isValid())
        return stored;
    return u"%1/%2 %3:%4"_s.arg(time.date().day(), 2, 10, QChar(u'0'))
        .arg(time.date().month(), 2, 10, QChar(u'0'))
        .arg(time.time().hour(), 2, 10, QChar(u'0'))
        .arg(time.time().minute(), 2, 10, QChar(u'0'));
}

AiLogPage::AiLogPage(AppState &state, QWidget *parent)
    : Page(parent)
    , m_state(state)
    , m_loading(new QWidget)
{
    setObjectName(u"aiLogPage"_s);
    QVBoxLayout *layout = titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s),
                                       order_intake::tr(u"Τι στάλθηκε στο AI"_s), {}, [this] { finish(); })
                              .column;

    auto *loading = new QHBoxLayout(m_loading);
    loading->addStretch(1);
    loading->addWidget(new ProgressCircle(36));
    loading->addStretch(1);
    layout->addWidget(m_loading, 1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"entries"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(16, 8, 16, 16);
    m_content->setSpacing(10);
    scroll->setWidget(content);
    scroll->hide();
    layout->addWidget(scroll, 1);
    load();
}

QCoro::Task<> AiLogPage::load()
{
    const QPointer<AiLogPage> self(this);
    QList<QJsonObject> log = co_await m_state.aiLog();
    if (!self)
        co_return;
    std::reverse(log.begin(), log.end());
    m_entries = std::move(log);
    showEntries();
}

void AiLogPage::showEntries()
{
    m_loading->hide();
    findChild<QScrollArea *>(u"entries"_s)->show();
    m_content->addWidget(privacyCard());
    if (m_entries->isEmpty()) {
        auto *empty = new QLabel(order_intake::tr(u"Δεν έχει σταλεί τίποτα σε AI στο internet."_s));
        empty->setObjectName(u"empty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        platform::ui::setInk(empty, platform::ui::Ink::faint);
        m_content->addSpacing(32);
        m_content->addWidget(empty);
    }
    for (const QJsonObject &entry : std::as_const(*m_entries))
        m_content->addWidget(entryCard(entry));
    m_content->addStretch(1);
}

QWidget *AiLogPage::privacyCard() const
{
    auto *card = new QFrame;
    card->setObjectName(u"privacy"_s);
    card->setProperty("card", true);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addWidget(new IconMark(u"shield_outlined"_s, 28, [](const QWidget *mark) { return Status::ok(mark); }), 0,
                      Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QLabel(order_intake::tr(u"Απόρρητο"_s));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    texts->addWidget(title);
    const QString note =
        m_state.settings.aiLocalOnly
            ? u"Η εταιρεία επιτρέπει μόνο τοπικό AI: τίποτα δεν στέλνεται στο internet."_s
            : u"Πριν φύγει κείμενο του βοηθού προς AI στο internet, κρύβονται email, τηλέφωνα, ΑΦΜ, IBAN, "
              u"ταχυδρομικοί κώδικες και διευθύνσεις, και τα ονόματα πελατών και αποστολέων γίνονται ψευδώνυμα "
              u"(«Πελάτης 1»). Ο βοηθός βλέπει τις γραμμές της ανοιχτής παραγγελίας και, όταν τα ζητήσει, τη λίστα "
              u"και το κείμενο των email, με τα ίδια στοιχεία κρυμμένα. Οι φωτογραφίες φεύγουν χωρίς στοιχεία "
              u"τοποθεσίας και συσκευής· ό,τι είναι γραμμένο πάνω τους, όπως και τα PDF, φεύγει όπως είναι."_s;
    auto *text = new QLabel(order_intake::tr(note));
    text->setObjectName(u"note"_s);
    text->setWordWrap(true);
    texts->addWidget(text);
    layout->addLayout(texts, 1);
    return card;
}

QWidget *AiLogPage::entryCard(const QJsonObject &entry) const
{
    const QString kind = textOf(entry.value(u"k"_s));
    auto *card = new QFrame;
    card->setObjectName(u"entry"_s);
    card->setProperty("card", true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *icon = new IconMark(kind.startsWith(u"ανάγνωση") ? u"photo_camera_outlined"_s : u"auto_awesome_outlined"_s,
                              24, [](const QWidget *mark) { return platform::ui::themeOf(mark).scheme.onSurfaceVariant; });
    icon->setObjectName(kind.startsWith(u"ανάγνωση") ? u"camera"_s : u"sparkle"_s);
    head->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(kind);
    title->setObjectName(u"kind"_s);
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *subtitle = new QLabel(order_intake::trf(
        u"{0} · {1} · {2} χαρακτήρες"_s,
        {aiLogWhen(textOf(entry.value(u"t"_s))), textOf(entry.value(u"p"_s)), textOf(entry.value(u"n"_s))}));
    subtitle->setObjectName(u"when"_s);
    subtitle->setProperty("role", u"caption"_s);
    texts->addWidget(subtitle);
    head->addLayout(texts, 1);
    auto *expand = new platform::ui::IconButton(u"expand_more"_s, order_intake::tr(u"Κείμενο"_s));
    expand->setObjectName(u"expand"_s);
    head->addWidget(expand, 0, Qt::AlignTop);
    layout->addLayout(head);
    auto *sent = new QLabel(textOf(entry.value(u"x"_s)));
    sent->setObjectName(u"sent"_s);
    sent->setFont(platform::ui::monoFont(12));
    sent->setWordWrap(true);
    sent->setTextFormat(Qt::PlainText);
    sent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sent->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    sent->hide();
    layout->addWidget(sent);
    connect(expand, &QAbstractButton::clicked, card, [expand, sent] {
        sent->setVisible(!sent->isVisible());
        expand->setIconName(sent->isVisible() ? u"expand_less"_s : u"expand_more"_s);
    });
    return card;
}

} // namespace order_intake
