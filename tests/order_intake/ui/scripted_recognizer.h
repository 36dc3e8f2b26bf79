#pragma once

// A speech recogniser for the voice order page's tests and the gallery.

#include "order_intake/app/speech_recognizer.h"
#include "platform/errors/app_error.h"

#include <QList>

#include <optional>
#include <utility>

// A recogniser driven by the test: it records the turns asked for and
// delivers the results, statuses and errors the test plays.
class ScriptedRecognizer : public order_intake::SpeechRecognizer
{
public:
    bool available = true;
    std::optional<QString> failure; // initialising throws it
    QStringList localeIds = {QStringLiteral("en_US"), QStringLiteral("el_GR")};
    QList<order_intake::ListenOptions> turns;
    int stops = 0;
    int cancels = 0;

    QCoro::Task<bool> initialize(OnError onError, OnStatus onStatus) override
    {
        m_onError = std::move(onError);
        m_onStatus = std::move(onStatus);
        if (failure)
            throw platform::AppError(*failure);
        co_return available;
    }
    QStringList locales() const override { return localeIds; }
    void listen(const order_intake::ListenOptions &options, OnResult onResult) override
    {
        turns.append(options);
        m_onResult = std::move(onResult);
        m_listening = true;
        m_onStatus(QStringLiteral("listening"));
    }
    void stop() override
    {
        ++stops;
        end();
    }
    void cancel() override { ++cancels; }
    bool isListening() const override { return m_listening; }

    void hear(const QString &words, bool final)
    {
        m_onResult(order_intake::SpeechResult{words, final});
        if (final)
            end();
    }
    void fail(const QString &message) { m_onError(message); }
    // The turn ends by itself (a pause).
    void end()
    {
        if (!std::exchange(m_listening, false))
            return;
        m_onStatus(QStringLiteral("notListening"));
        m_onStatus(QStringLiteral("done"));
    }

private:
    OnError m_onError;
    OnStatus m_onStatus;
    OnResult m_onResult;
    bool m_listening = false;
};
