#include "order_intake/app/state.h"

#include "order_intake/ai/transcript.h"
#include "order_intake/app/images.h"
#include "order_intake/app/ocr_fix.h"
#include "order_intake/app/order_stats.h"
#include "order_intake/app/transcription.h"
#include "order_intake/mail/attachments.h"
#include "order_intake/mail/pdf_text.h"
#include "platform/ai/ai_errors.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcTranscription, "tessaro.order_intake.transcription")

const QString localVisionKey = u"local_vision"_s;
constexpr qsizetype hintedProducts = 60;

// The reading of a state that was closed meanwhile.
[[noreturn]] void stateClosed()
{
    throw platform::ai::CloudAiError(u"Η ανάγνωση διακόπηκε: ο λογαριασμός έκλεισε."_s);
}

QCoro::Task<Transcription> closedStateReading()
{
    stateClosed();
    co_return Transcription();
}

// Loads the state's local vision model into the server; failures are ignored.
QCoro::Task<> warmUpVisionModel(AppState *state)
{
    const platform::LifetimeGuard alive(state);
    try {
        const std::optional<QString> model = co_await alive(state->localVisionModel());
        if (!model)
            co_return;
        const platform::ai::LocalAi local = localAi(state->aiAddresses.local);
        co_await local.warmUp(*model);
    } catch (const std::exception &failure) {
        qCInfo(lcTranscription) << "the local model warm-up failed:" << failure.what();
    }
}

} // namespace

void AppState::setOcr()
{
    warmUpLocal();
    if (!settings.aiOcr) {
        ocrHook() = nullptr;
        return;
    }
    const QPointer<AppState> state(this);
    ocrHook() = [state](QByteArray bytes, QString fileName) -> QCoro::Task<Transcription> {
        if (!state)
            return closedStateReading();
        const bool isPdf = fileName.toLower().endsWith(u".pdf"_s);
        return state->transcribe(std::move(bytes), isPdf);
    };
}

QCoro::Task<Transcription> AppState::transcribe(QByteArray bytes, bool isPdf)
{
    const platform::LifetimeGuard alive(this);
    const QString provider = settings.aiProvider;
    const TranscriptionRoute route = transcriptionRoute(settings, desktop);
    if (route == TranscriptionRoute::Local)
        co_return co_await transcribeLocally(std::move(bytes), isPdf);
    if (route == TranscriptionRoute::Blocked)
        throw platform::ai::CloudAiError(
            u"Η εταιρεία επιτρέπει μόνο τοπικό AI (χωρίς internet): Ρυθμίσεις → AI → Τοπικό AI."_s);
    if (route == TranscriptionRoute::LocalThenCloud) {
        std::optional<Transcription> local;
        try {
            local = co_await transcribeLocally(bytes, isPdf);
        } catch (const std::exception &failure) {
            qCInfo(lcTranscription) << "the local reading failed, the cloud follows:" << failure.what();
        }
        // After the reading or its failure.
        if (!alive)
            stateClosed();
        if (local && !local->lines.isEmpty())
            co_return *local;
    }

    std::optional<QByteArray> picture = bytes;
    if (!isPdf)
        picture = co_await alive(images::shrinkToJpeg(std::move(bytes)));
    if (!picture || !co_await alive(logAi(provider, pictureLogKind(isPdf), pictureLogText(isPdf, picture->size()))))
        stateClosed();
    const std::optional<QString> key = co_await alive(aiKey(provider));
    if (!key)
        stateClosed();
    const QString model = settings.aiModels.value(provider);
    const platform::ai::CloudAi cloud(aiAddresses.cloud);
    co_return co_await cloudTranscribe(cloud, provider, *key, model, *picture, isPdf);
}

QCoro::Task<Transcription> AppState::transcribeLocally(QByteArray bytes, bool isPdf)
{
    const platform::LifetimeGuard alive(this);
    QList<QByteArray> pages;
    if (isPdf) {
        pages = co_await pdfImages(std::move(bytes));
    } else {
        QByteArray photo = co_await images::shrinkToJpeg(std::move(bytes));
        pages.append(std::move(photo));
    }
    QList<QByteArray> cleaned;
    for (const QByteArray &page : std::as_const(pages)) {
        QByteArray prepared = co_await images::clean(page);
        cleaned.append(std::move(prepared));
    }
    if (!alive)
        stateClosed();
    const std::optional<QString> model = co_await alive(localVisionModel());
    if (!model)
        stateClosed();
    const std::optional<QStringList> products = co_await alive(hintProducts());
    if (!products)
        stateClosed();
    const std::optional<QList<OcrFix>> fixes = co_await alive(ocrFixes());
    if (!fixes)
        stateClosed();
    QList<std::pair<QString, QString>> readings;
    for (const OcrFix &fix : *fixes)
        readings.append({fix.read, fix.meant});
    const QString hints = ocrHints(*products, readings);
    const platform::ai::LocalAi local = localAi(aiAddresses.local);
    co_return co_await localTranscribe(local, cleaned, hints, *model);
}

QCoro::Task<QString> AppState::localVisionModel()
{
    const QString configured = settings.aiModels.value(localVisionKey);
    if (!configured.isEmpty())
        co_return configured;
    if (!localModels) {
        const platform::LifetimeGuard alive(this);
        const platform::ai::LocalAi local = localAi(aiAddresses.local);
        const platform::ai::LocalStatus status = co_await local.ollamaStatus();
        if (!alive)
            co_return platform::ai::pickVisionModel(status.models);
        if (!localModels)
            localModels = status.models;
    }
    co_return platform::ai::pickVisionModel(*localModels);
}

void AppState::warmUpLocal()
{
    const bool localUsed =
        settings.aiProvider == u"local"_s || settings.aiLocalFirst || settings.aiLocalOnly;
    if (localWarmedUp || !desktop || !settings.aiOcr || !localUsed)
        return;
    localWarmedUp = true;
    // Runs on by itself; nobody waits for it.
    warmUpVisionModel(this);
}

QCoro::Task<QStringList> AppState::hintProducts()
{
    const QList<OrderStat> records = co_await loadStats();
    const Totals totals = Totals::of(records);
    const auto top = Totals::top(
        totals.items, [](const Totals::ItemTotal &item) { return item.times; }, hintedProducts);
    QStringList names;
    for (const auto &[code, item] : top)
        names.append(item.name);
    co_return names;
}

QCoro::Task<QString> AppState::aiKey(std::optional<QString> provider) const
{
    const QString name = aiKeySecret(provider.value_or(settings.aiProvider));
    const std::optional<QString> key = co_await storage.secret(name);
    co_return key.value_or(QString());
}

QCoro::Task<> AppState::setAiKey(QString provider, QString key)
{
    const QString name = aiKeySecret(provider);
    std::optional<QString> value;
    if (!key.isEmpty())
        value = key;
    co_await storage.setSecret(name, value);
}

QCoro::Task<> AppState::logAi(QString provider, QString kind, QString text)
{
    if (const std::optional<QString> folder = storage.dataDir())
        appendAiLog(*folder + u'/' + aiLogFileName(), aiLogEntry(provider, kind, text, QDateTime::currentDateTime()));
    co_return;
}

QCoro::Task<QList<QJsonObject>> AppState::aiLog() const
{
    const std::optional<QString> folder = storage.dataDir();
    co_return folder ? readAiLog(*folder + u'/' + aiLogFileName()) : QList<QJsonObject>();
}

} // namespace order_intake
