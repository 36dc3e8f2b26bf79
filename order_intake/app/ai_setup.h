#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Setting up the AI services from the settings: checking that the local
// server has its models, or that a cloud provider's key reaches a model, and
// keeping what the check found.
namespace order_intake {

class AppState;

// What the local AI check found.
struct LocalAiCheck
{
    QStringList missing; // the models the local server lacks; empty when ready
    QString vision;      // the model that reads photos, when ready
    QString assistant;   // the assistant's model, when ready
};

// Checks the local AI server. When it has every model, the assistant's model
// is kept in the settings and, when choose, the local AI becomes the settings'
// provider (saved). Fails when the server cannot be reached.
QCoro::Task<LocalAiCheck> checkLocalAi(AppState &state, bool choose);

// Checks the provider's key (the typed one, else the stored one) and gives the
// first model it reaches; the model is kept in the settings, a typed key is
// stored and, when choose, the provider becomes the settings' one (saved).
// Fails when the key reaches no suitable model or the provider refuses it.
QCoro::Task<QString> checkCloudAi(AppState &state, QString provider, QString typedKey, bool choose);

} // namespace order_intake
