#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The system's speech recognition, as the voice order page uses it. Every
// callback arrives on the UI thread.
namespace order_intake {

struct SpeechResult
{
    QString words;      // the words recognised so far in this turn
    bool final = false; // the turn's last result
};

// How one listening turn runs.
struct ListenOptions
{
    std::optional<QString> locale; // the recogniser's default when none
    bool dictation = true;
    bool partialResults = true;
    bool onDeviceOnly = false;
    bool cancelOnError = false;
    bool punctuation = false;
    bool haptics = false;
    std::chrono::seconds pauseFor{3};
    std::chrono::seconds listenFor{60};
};

class SpeechRecognizer
{
public:
    using OnError = std::function<void(const QString &message)>;
    using OnStatus = std::function<void(const QString &status)>; // "listening", "notListening", "done"
    using OnResult = std::function<void(const SpeechResult &result)>;

    virtual ~SpeechRecognizer() = default;

    // Whether recognition is available; throws platform::AppError when it cannot start.
    virtual QCoro::Task<bool> initialize(OnError onError, OnStatus onStatus) = 0;
    // The locale ids the recogniser knows.
    virtual QStringList locales() const = 0;
    // Starts one listening turn.
    virtual void listen(const ListenOptions &options, OnResult onResult) = 0;
    // Ends the turn, delivering what was heard.
    virtual void stop() = 0;
    // Ends the turn, dropping what was heard.
    virtual void cancel() = 0;
    virtual bool isListening() const = 0;
};

// The recogniser of this system; where there is none (Linux), initialising
// fails with a "not available on this system" error.
std::shared_ptr<SpeechRecognizer> systemSpeechRecognizer();

} // namespace order_intake
