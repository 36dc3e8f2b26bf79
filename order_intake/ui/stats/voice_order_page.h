#pragma once

#include "order_intake/app/speech_recognizer.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::ui {
class Fab;
}
class QVBoxLayout;

namespace order_intake {

// What the voice order page finishes with.
struct VoiceOrder
{
    QString customer; // trimmed
    QStringList lines;
};

// The dictation of an order: listens turn after turn while the user wants it
// (a new turn 300 ms after one ends), turns each final utterance into line
// updates and shows the words of the turn in progress.
class VoiceOrderController : public QObject
{
    Q_OBJECT

public:
    explicit VoiceOrderController(std::shared_ptr<SpeechRecognizer> recognizer, QObject *parent = nullptr);
    // Stops listening and cancels the turn.
    ~VoiceOrderController() override;

    // Initialises the recogniser, chooses a Greek locale and starts listening.
    QCoro::Task<> start();
    // Flips listening (only when available).
    void toggle();
    void removeLine(qsizetype index);
    // A trimmed, non-empty text replaces the line; an empty one removes it.
    void editLine(qsizetype index, const QString &text);
    // Stops listening for good.
    void end();

    const QStringList &lines() const { return m_lines; }
    const QString &live() const { return m_live; }
    const QString &error() const { return m_error; }
    const std::optional<QString> &locale() const { return m_locale; }
    bool available() const { return m_available; }
    bool keepListening() const { return m_keepListening; }
    // Keep listening and a turn running.
    bool listening() const;
    // "Ακούω…", "Πατήστε το μικρόφωνο" or "Η αναγνώριση φωνής δεν είναι έτοιμη".
    QString status() const;

Q_SIGNALS:
    void changed();
    // An utterance named the customer.
    void customerHeard(const QString &customer);

private:
    QCoro::Task<> initialize(SpeechRecognizer::OnError onError, SpeechRecognizer::OnStatus onStatus);
    // What follows the recogniser's initialisation (outside the coroutine).
    void started(bool available, const QString &failure);
    void listen();
    void onStatus(const QString &status);
    void onError(const QString &message);
    void onResult(const SpeechResult &result);

    std::shared_ptr<SpeechRecognizer> m_recognizer;
    QStringList m_lines;
    QString m_live;
    QString m_error;
    std::optional<QString> m_locale;
    bool m_available = false;
    bool m_keepListening = false;
};

// The voice order page: customer field, the dictated lines (tap to edit, ×
// to delete), the live words, and the microphone and "Τέλος" buttons. Finishes
// with a VoiceOrder when "Τέλος" is pressed, with nothing when left.
class VoiceOrderPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit VoiceOrderPage(std::shared_ptr<SpeechRecognizer> recognizer = systemSpeechRecognizer(),
                            QWidget *parent = nullptr);

    VoiceOrderController &controller() { return m_controller; }
    QLineEdit *customerField() const { return m_customer; }
    VoiceOrder order() const;
    // Asks for the line's new text.
    QCoro::Task<> edit(qsizetype index);

private:
    void sync();

    VoiceOrderController m_controller;
    QLineEdit *m_customer;
    QVBoxLayout *m_lines;
    QWidget *m_liveRow;
    QLabel *m_live;
    QLabel *m_error;
    platform::ui::Fab *m_mic;
    QLabel *m_status;
    QPushButton *m_done;
};

} // namespace order_intake

Q_DECLARE_METATYPE(order_intake::VoiceOrder)
