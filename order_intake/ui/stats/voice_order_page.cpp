/*
 * Takes an order by voice: VoiceOrderController turns speech into order lines and VoiceOrderPage
 * shows them for correction. start() prepares the recognizer, started() picks a locale and begins
 * listening, and the recognizer then reports through onStatus(), onError() and onResult(). The
 * controller owns the lines and emits changed(), upon which the page redraws itself in sync();
 * edits and removals go back to the controller by line index. m_keepListening records that
 * listening is wanted, apart from whether the recognizer is active, and lets onStatus() resume
 * after a session ends by itself.
 */
#include "order_intake/ui/stats/voice_order_page.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/voice.h"
#include "order_intake/ui/help/chat.h"
#include "order_intake/ui/stats/stats_widgets.h"
#include "order_intake/ui/tips.h"
#include "platform/errors/app_error.h"
#include "platform/ui/durations.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/theme.h"
#include "platform/ui/text_style.h"
#include "platform/ui/fab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace order_intake {

VoiceOrderController::VoiceOrderController(std::shared_ptr<SpeechRecognizer> recognizer, QObject *parent)
    : QObject(parent)
    , m_recognizer(std::move(recognizer))
{
}

VoiceOrderController::~VoiceOrderController()
{
    // Cleared before cancel(), so that a status reported during the call cannot schedule another
    // session.
    m_keepListening = false;
    m_recognizer->cancel();
}

QCoro::Task<> VoiceOrderController::start()
{
    // The callbacks are made outside the coroutine (g++ 12 mishandles lambdas made inside one).
    const QPointer<VoiceOrderController> self(this);
    SpeechRecognizer::OnError onError = [self](const QString &message) {
        if (self)
            self->onError(message);
    };
    SpeechRecognizer::OnStatus onStatus = [self](const QString &status) {
        if (self)
            self->onStatus(status);
    };
    return initialize(std::move(onError), std::move(onStatus));
}

QCoro::Task<> VoiceOrderController::initialize(SpeechRecognizer::OnError onError, SpeechRecognizer::OnStatus onStatus)
{
    const QPointer<VoiceOrderController> self(this);
    bool available = false;
    QString failure;
    try {
        // A thrown error is turned into text, so started() handles it like any other outcome. Up
        // to the check of self only locals are written, because the controller may be destroyed
        // during the wait.
        available = co_await m_recognizer->initialize(std::move(onError), std::move(onStatus));
    } catch (...) {
        failure = platform::ui::failureText(std::current_exception());
    }
    if (self)
        started(available, failure);
}

// Ends in one of three ways: an error with its cause, a usable recognizer, or a hint about
// permissions. Only the second goes on to listen without a press of the microphone.
void VoiceOrderController::started(bool available, const QString &failure)
{
    m_available = available;
    if (!failure.isEmpty()) {
        m_error = trf(u"Η αναγνώριση φωνής δεν ξεκίνησε: {0}"_s, {failure});
    } else if (available) {
        for (const QString &locale : m_recognizer->locales()) {
            // The first locale starting with "el" in any letter case is taken, so both "el-GR" and
            // "EL_gr" match. If none does, m_locale keeps the value it had.
            if (locale.toLower().startsWith(u"el"_s)) {
                m_locale = locale;
                break;
            }
        }
    } else {
        m_error = order_intake::tr(u"Η αναγνώριση φωνής δεν είναι διαθέσιμη. Ελέγξτε ότι επιτρέψατε το μικρόφωνο "
                                   u"στο Tallibo και ότι υπάρχει η εφαρμογή Google."_s);
    }
    Q_EMIT changed();
    // toggle() flips the flag, so this starts listening only because m_keepListening is still
    // false here.
    if (m_available)
        toggle();
}

void VoiceOrderController::toggle()
{
    if (!m_available)
        return;
    m_keepListening = !m_keepListening;
    // Sent before the recognizer is told anything. onStatus() emits it again as the recognizer
    // reports, and the page then shows the state actually reached.
    Q_EMIT changed();
    if (m_keepListening)
        listen();
    else
        m_recognizer->stop();
}

// Runs a single session. Listening over several phrases comes from onStatus() calling this again.
void VoiceOrderController::listen()
{
    ListenOptions options;
    options.locale = m_locale;
    const QPointer<VoiceOrderController> self(this);
    m_recognizer->listen(options, [self](const SpeechResult &result) {
        if (self)
            self->onResult(result);
    });
}

void VoiceOrderController::onStatus(const QString &status)
{
    // A session that ends while listening is still wanted is started anew after a short delay.
    // Both conditions are checked again when the timer fires, since the user may have paused or a
    // session may already be running. The timer is bound to this object and dies with it.
    if ((status == u"done" || status == u"notListening") && m_keepListening) {
        QTimer::singleShot(platform::ui::Durations::of(300ms), this, [this] {
            if (m_keepListening && !m_recognizer->isListening())
                listen();
        });
    }
    Q_EMIT changed();
}

void VoiceOrderController::onError(const QString &message)
{
    // These two mean that nothing was understood or said, which is normal in a pause, so no error
    // is shown.
    if (message.contains(u"no_match"_s) || message.contains(u"speech_timeout"_s))
        return;
    m_error = trf(u"Πρόβλημα με την αναγνώριση φωνής ({0})."_s, {message});
    Q_EMIT changed();
}

// Partial results change only the live text. The lines are touched by the final result alone, so
// words that arrive several times while being recognised are not added repeatedly.
void VoiceOrderController::onResult(const SpeechResult &result)
{
    // Any result, even a partial one, shows that recognition works again, so an earlier error is
    // dropped.
    m_error.clear();
    if (!result.final) {
        m_live = result.words;
        Q_EMIT changed();
        return;
    }
    m_live.clear();
    const VoiceUpdate update = parseSpoken(result.words);
    if (!update.customer.isEmpty())
        Q_EMIT customerHeard(update.customer);
    // applyVoice() receives the present lines and returns the full new list, so a spoken
    // correction can change or remove earlier lines as well as add some.
    m_lines = applyVoice(m_lines, update);
    if (update.done) {
        // The flag must fall before stop(), or the status that follows would make onStatus() start
        // listening again. end() keeps the same order.
        m_keepListening = false;
        m_recognizer->stop();
    }
    Q_EMIT changed();
}

void VoiceOrderController::removeLine(qsizetype index)
{
    // An index that no longer fits is ignored without a signal, so nothing is redrawn.
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    Q_EMIT changed();
}

void VoiceOrderController::editLine(qsizetype index, const QString &text)
{
    if (index < 0 || index >= m_lines.size())
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        m_lines.removeAt(index);
    else
        m_lines[index] = trimmed;
    Q_EMIT changed();
}

void VoiceOrderController::end()
{
    m_keepListening = false;
    m_recognizer->stop();
    Q_EMIT changed();
}

bool VoiceOrderController::listening() const
{
    // Needs both the wish and the fact, so it is false after a pause is asked for even if the
    // recognizer has not stopped yet.
    return m_keepListening && m_recognizer->isListening();
}

QString VoiceOrderController::status() const
{
    if (listening())
        return order_intake::tr(u"Ακούω…"_s);
    return order_intake::tr(m_available ? u"Πατήστε το μικρόφωνο"_s : u"Η αναγνώριση φωνής δεν είναι έτοιμη"_s);
}

VoiceOrderPage::VoiceOrderPage(std::shared_ptr<SpeechRecognizer> recognizer, QWidget *parent)
    : Page(parent)
    , m_controller(std::move(recognizer))
    , m_customer(new QLineEdit)
    , m_lines(new QVBoxLayout)
    , m_liveRow(new QWidget)
    , m_live(new QLabel)
    , m_error(new QLabel)
    , m_mic(new platform::ui::Fab)
    , m_status(new QLabel)
    , m_done(new QPushButton)
{
    setObjectName(u"voiceOrderPage"_s);
    const TitledColumn frame = titledColumn(this, u"arrow_back"_s, order_intake::tr(u"Πίσω"_s),
                                            order_intake::tr(u"Φωνητική παραγγελία"_s), {}, [this] { finish(); });
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 8, 16, 0);
    top->setSpacing(8);
    m_customer->setObjectName(u"customer"_s);
    m_customer->addAction(platform::ui::icon(u"storefront"_s, 20, theme.scheme.onSurfaceVariant),
                          QLineEdit::LeadingPosition);
    m_customer->setPlaceholderText(order_intake::tr(u"ή πείτε «πελάτης …»"_s));
    auto *customerLabel = new QLabel(order_intake::tr(u"Πελάτης (προαιρετικό)"_s));
    customerLabel->setProperty("role", u"caption"_s);
    customerLabel->setBuddy(m_customer);
    top->addWidget(customerLabel);
    top->addWidget(m_customer);
    auto *help = new QLabel(order_intake::tr(
        u"Μιλήστε φυσικά, π.χ. «δύο κιβώτια martini bianco και ένα barzini». Για διόρθωση: «όχι, τρία» ή «σβήσε το "
        u"τελευταίο». Στο τέλος πείτε «αυτά». Πατήστε μια γραμμή για αλλαγή."_s));
    help->setProperty("role", u"caption"_s);
    help->setWordWrap(true);
    top->addWidget(help);
    frame.column->addLayout(top);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    m_lines->setSpacing(2);
    column->addLayout(m_lines);
    m_liveRow->setObjectName(u"liveRow"_s);
    auto *liveRow = new QHBoxLayout(m_liveRow);
    liveRow->setContentsMargins(4, 4, 4, 4);
    liveRow->addWidget(new IconMark(u"graphic_eq"_s, 20,
                                    [](const QWidget *mark) { return platform::ui::themeOf(mark).scheme.primary; }),
                       0, Qt::AlignTop);
    m_live->setObjectName(u"live"_s);
    m_live->setWordWrap(true);
    // Ignoring the width hint makes long speech wrap inside the row instead of widening the
    // column.
    m_live->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont italic = m_live->font();
    italic.setItalic(true);
    m_live->setFont(italic);
    liveRow->addWidget(m_live, 1);
    column->addWidget(m_liveRow);
    m_error->setObjectName(u"error"_s);
    m_error->setWordWrap(true);
    platform::ui::setInk(m_error, platform::ui::Ink::error);
    column->addWidget(m_error);
    column->addStretch(1);
    scroll->setWidget(content);
    frame.column->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->setSpacing(12);
    m_mic->setObjectName(u"mic"_s);
    m_mic->setFixedSize(64, 64);
    m_mic->setIconSize(QSize(32, 32));
    m_mic->setRound(true);
    connect(m_mic, &QAbstractButton::clicked, &m_controller, &VoiceOrderController::toggle);
    bottom->addWidget(m_mic);
    m_status->setObjectName(u"status"_s);
    bottom->addWidget(m_status, 1);
    m_done->setObjectName(u"done"_s);
    m_done->setText(order_intake::tr(u"Τέλος"_s));
    m_done->setProperty("kind", u"filled"_s);
    m_done->setIcon(platform::ui::icon(u"check"_s, 18, theme.scheme.onPrimary));
    // Listening ends first, then the page closes with the order as its result. The back button
    // calls finish() without a value, so the caller receives no order.
    connect(m_done, &QAbstractButton::clicked, this, [this] {
        m_controller.end();
        finish(QVariant::fromValue(order()));
    });
    bottom->addWidget(tipped(u"Τέλος"_s, m_done));
    frame.column->addLayout(bottom);

    connect(&m_controller, &VoiceOrderController::changed, this, &VoiceOrderPage::sync);
    // A customer heard in speech replaces whatever the field holds, typed text included.
    connect(&m_controller, &VoiceOrderController::customerHeard, m_customer, &QLineEdit::setText);
    // Shows the initial state before the recognizer answers. start() follows the connections, so
    // that none of its signals is missed.
    sync();
    m_controller.start();
}

VoiceOrder VoiceOrderPage::order() const
{
    // The customer is optional and may be an empty string here.
    return {m_customer->text().trimmed(), m_controller.lines()};
}

void VoiceOrderPage::sync()
{
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    // All rows are rebuilt from the controller's lines. Each row's handlers hold its index, which
    // stays right because a changed list brings a new set of rows.
    clearLayout(m_lines);
    const QStringList &lines = m_controller.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto *tap = new TapRow;
        tap->setObjectName(u"line%1"_s.arg(i));
        tap->setAccessibleName(lines.at(i));
        auto *row = new QHBoxLayout(tap);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(10);
        auto *number = new QLabel(QString::number(i + 1));
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(26, 26);
        number->setProperty("badge", true);
        row->addWidget(number);
        auto *text = new QLabel(lines.at(i));
        text->setWordWrap(true);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text, 1);
        auto *remove = new platform::ui::IconButton(u"close"_s, order_intake::tr(u"Διαγραφή"_s));
        remove->setObjectName(u"remove"_s);
        connect(remove, &QAbstractButton::clicked, this, [this, i] {
            // Removing a line leads back to sync(), which deletes this very button. The zero timer
            // waits until the click has been fully handled.
            QTimer::singleShot(0, this, [this, i] { m_controller.removeLine(i); });
        });
        row->addWidget(remove);
        connect(tap, &QAbstractButton::clicked, this, [this, i] { edit(i); });
        m_lines->addWidget(tap);
    }
    m_live->setText(m_controller.live());
    m_liveRow->setVisible(!m_controller.live().isEmpty());
    m_error->setText(m_controller.error());
    m_error->setVisible(!m_controller.error().isEmpty());
    const bool listening = m_controller.listening();
    m_mic->setEnabled(m_controller.available());
    // The icon shows what a press will do: stop while listening, microphone otherwise.
    m_mic->setIcon(platform::ui::icon(listening ? u"stop"_s : u"mic"_s, 32,
                                      listening ? theme.scheme.onErrorContainer : theme.scheme.onPrimaryContainer));
    m_mic->setToolTip(order_intake::tr(listening ? u"Παύση"_s : u"Μιλήστε"_s));
    // The button has no text, so the tooltip also serves as its name for screen readers.
    m_mic->setAccessibleName(m_mic->toolTip());
    m_mic->setFill(listening ? theme.scheme.errorContainer : theme.scheme.primaryContainer);
    m_status->setText(m_controller.status());
    // An order cannot be completed until it has at least one line.
    m_done->setEnabled(!lines.isEmpty());
}

namespace {

// The line editor: a dialog with the line's text, answered by "OK" or the enter key.
std::pair<platform::ui::Dialog *, QLineEdit *> lineEditor(QWidget *context, const QString &text)
{
    auto *dialog = new platform::ui::Dialog(context, order_intake::tr(u"Διόρθωση γραμμής"_s));
    auto *field = new QLineEdit(text);
    field->setObjectName(u"lineText"_s);
    dialog->setBody(field);
    // The numbers are the answers that edit() receives: 1 for OK or the enter key, 0 for cancel.
    // Only 1 changes the line.
    dialog->addAction(order_intake::tr(u"Άκυρο"_s), 0);
    dialog->addAction(u"OK"_s, 1, true);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(1); });
    field->setFocus();
    return {dialog, field};
}

} // namespace

QCoro::Task<> VoiceOrderPage::edit(qsizetype index)
{
    if (index < 0 || index >= m_controller.lines().size())
        co_return;
    const QPointer<VoiceOrderPage> self(this);
    const auto [dialog, field] = lineEditor(this, m_controller.lines().at(index));
    const int answer = co_await dialog->run();
    // The page may have been closed while the dialog was open; in that case neither the dialog nor
    // the controller is touched.
    if (!self)
        co_return;
    const QString text = field->text();
    // Deletion is deferred because the coroutine may be resumed from within the dialog's own
    // closing.
    dialog->deleteLater();
    if (answer == 1)
        m_controller.editLine(index, text);
}

} // namespace order_intake
