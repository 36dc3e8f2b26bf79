#include "order_intake/app/ai_setup.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/app/transcription.h"
#include "platform/ai/cloud_ai.h"
#include "platform/ai/local_ai.h"
#include "platform/errors/app_error.h"

using namespace Qt::StringLiterals;

namespace order_intake {

QCoro::Task<LocalAiCheck> checkLocalAi(AppState &state, bool choose)
{
    const platform::ai::LocalAi local = localAi(state.aiAddresses.local);
    LocalAiCheck check;
    check.missing = co_await local.ollamaMissing();
    if (!check.missing.isEmpty())
        co_return check;
    check.assistant = platform::ai::assistantModel();
    state.settings.aiModels.insert(u"local"_s, check.assistant);
    if (choose) {
        state.settings.aiProvider = u"local"_s;
        co_await state.saveSettings(false);
    }
    check.vision = co_await state.localVisionModel();
    co_return check;
}

QCoro::Task<QString> checkCloudAi(AppState &state, QString provider, QString typedKey, bool choose)
{
    QString key = typedKey;
    if (key.isEmpty())
        key = co_await state.aiKey(provider);
    const platform::ai::CloudAi cloud(state.aiAddresses.cloud);
    const QStringList models = co_await cloud.listModels(provider, key);
    if (models.isEmpty())
        throw platform::AppError(order_intake::tr(u"Το κλειδί δεν έχει πρόσβαση σε κατάλληλο μοντέλο."_s));
    state.settings.aiModels.insert(provider, models.first());
    if (!typedKey.isEmpty())
        co_await state.setAiKey(provider, typedKey);
    if (choose) {
        state.settings.aiProvider = provider;
        co_await state.saveSettings(false);
    }
    co_return models.first();
}

} // namespace order_intake
