#pragma once

#include "platform/storage/secret_store.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace prospecting {

// The wire protocol of a provider.
enum class AiApi { anthropic, openAiCompatible };

// The provider presets, in the order the settings offer them.
enum class AiPreset { none, claude, openai, gemini, mistral, ollama, lmStudio, custom };

struct AiPresetInfo
{
    QString name;  // the stored identifier ("claude")
    QString label; // shown through tr()
    AiApi api;
    QString url;   // default base address
    QString model; // default model
    bool local;    // runs on this computer and needs no key
};

const AiPresetInfo &aiPresetInfo(AiPreset preset);
QList<AiPreset> aiPresets();
// The preset of that exact identifier; none for anything else.
AiPreset parseAiPreset(const QString &name);

// One endpoint: a preset, its base address (no trailing "/"), the model and
// the key (empty when there is none).
struct AiEndpoint
{
    AiPreset preset = AiPreset::none;
    QString url;
    QString model;
    QString apiKey;

    // A preset, an address and a model, and a key unless the server is local.
    bool enabled() const;
    bool operator==(const AiEndpoint &) const = default;
};

// The AI endpoints of this device, the user's company and the speech switch.
// Preferences hold all but the cloud key, which lives in the secure store;
// the local endpoint's key is never stored. Every save notifies.
class AiConfig : public QObject
{
    Q_OBJECT

public:
    explicit AiConfig(std::shared_ptr<platform::SecretStore> secrets, QObject *parent = nullptr);
    static AiConfig &instance();

    const AiEndpoint &cloud() const { return m_cloud; }
    const AiEndpoint &local() const { return m_local; }
    const QString &company() const { return m_company; }
    bool speechOnDevice() const { return m_speechOnDevice; }
    bool hasCloud() const { return m_cloud.enabled(); }
    bool hasLocal() const { return m_local.enabled(); }

    // Reads every stored value; stops at the first failing read, keeping what
    // it had, and notifies in every case.
    QCoro::Task<> load();
    // Each sets the value, stores it (failures reach the caller) and notifies.
    QCoro::Task<> saveCloud(AiEndpoint endpoint);
    void saveLocal(const AiEndpoint &endpoint);
    void saveCompany(const QString &company);
    void saveSpeechOnDevice(bool on);

    // "••••" and the key's last 4 characters when it is longer than 4.
    static QString masked(const QString &key);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<platform::SecretStore> m_secrets;
    AiEndpoint m_cloud;
    AiEndpoint m_local;
    QString m_company;
    bool m_speechOnDevice = false;
};

} // namespace prospecting
