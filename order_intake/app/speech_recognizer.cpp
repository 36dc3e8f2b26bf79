#include "order_intake/app/speech_recognizer.h"

#include "platform/errors/app_error.h"

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

// A system without speech recognition.
class NoSpeechRecognizer : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize(OnError, OnStatus) override
    {
        throw platform::AppError(u"Η αναγνώριση φωνής δεν είναι διαθέσιμη σε αυτό το σύστημα."_s);
        co_return false;
    }
    QStringList locales() const override { return {}; }
    void listen(const ListenOptions &, OnResult) override {}
    void stop() override {}
    void cancel() override {}
    bool isListening() const override { return false; }
};

} // namespace

std::shared_ptr<SpeechRecognizer> systemSpeechRecognizer()
{
    static const std::shared_ptr<SpeechRecognizer> shared = std::make_shared<NoSpeechRecognizer>();
    return shared;
}

} // namespace order_intake
