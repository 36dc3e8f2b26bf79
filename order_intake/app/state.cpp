#include "order_intake/app/state.h"

#include "order_intake/app/desktop_import.h"
#include "order_intake/app/desktop_services.h"
#include "order_intake/app/i18n.h"
#include "order_intake/app/local_server_starter.h"
#include "platform/concurrency/lifetime_guard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <array>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcState, "tessaro.order_intake.state")

const QString settingsDocument = u"settings"_s;
const QString companySettingsSecret = u"company_settings"_s;
const QString deviceSecret = u"device_code"_s;
const QString deviceDocument = u"device"_s;

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const std::optional<QString> &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.value_or(u"{}"_s).toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

// 32 hexadecimal digits from the system's secure random source.
QString newDeviceId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QString id;
    for (const quint32 word : words)
        id += QString::number(word, 16).rightJustified(8, u'0');
    return id;
}

} // namespace

AppState::AppState(AccountProvider accountProvider, QString storageNamespace, Services services, QObject *parent)
    : QObject(parent)
    , storage(std::move(storageNamespace), std::move(services.secrets), std::move(services.folders))
    , source(std::make_shared<NoMailSource>())
    , m_accountProvider(std::move(accountProvider))
    , m_desktop(services.desktop ? std::move(services.desktop) : std::make_shared<DesktopServices>())
    , m_hooks(std::move(services.hooks))
{
    // Without a hook of its own, the state installs its own photo transcription.
    if (!m_hooks.setOcr)
        m_hooks.setOcr = [](AppState &state) { state.setOcr(); };
}

QCoro::Task<> AppState::init()
{
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(storage.init()) || !co_await alive(importOlderDesktopVersion())
        || !co_await alive(loadLocal()))
        co_return;
    OrderI18n::use(settings.language);
    setLocalServerStarter([desktopServices = m_desktop] { return desktopServices->startOllama(); });
    if (!co_await alive(identifyDevice()) || !co_await alive(refreshAccount()))
        co_return;
    if (m_hooks.importPendingConfig && !co_await alive(m_hooks.importPendingConfig(*this)))
        co_return;
    if (!co_await alive(reloadChangedFiles()) || !co_await alive(loadCatalog()))
        co_return;
    co_await connect();
}

QCoro::Task<> AppState::importOlderDesktopVersion()
{
    // Only a stand-alone installation that never saved settings and never finished an import.
    if (!storage.storageNamespace().isEmpty() || !m_hooks.desktopImport)
        co_return;
    const platform::LifetimeGuard alive(this);
    const std::optional<QJsonObject> saved = co_await alive(storage.readJson(settingsDocument));
    if (!saved)
        co_return;
    const std::optional<QJsonObject> migrated = co_await alive(storage.readJson(u"migrated"_s));
    if (!migrated || !saved->isEmpty() || !migrated->isEmpty())
        co_return;
    try {
        const std::function<QCoro::Task<std::optional<DesktopImport>>()> gather = m_hooks.desktopImport;
        std::optional<std::optional<DesktopImport>> record = co_await alive(gather());
        if (!record || !*record)
            co_return;
        co_await importDesktop(std::move(**record));
    } catch (const std::exception &failure) {
        qCWarning(lcState) << "import of the older desktop version failed:" << failure.what();
    }
}

QCoro::Task<> AppState::loadLocal()
{
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> companyText = co_await alive(storage.secret(companySettingsSecret));
    if (!companyText)
        co_return;
    std::optional<QJsonObject> document = co_await alive(storage.readJson(settingsDocument));
    if (!document)
        co_return;
    const std::optional<QJsonObject> learned = co_await alive(storage.readJson(u"learned"_s));
    if (!learned)
        co_return;
    const std::optional<QJsonObject> senders = co_await alive(storage.readJson(u"senders"_s));
    if (!senders)
        co_return;
    const std::optional<QJsonObject> sentDocument = co_await alive(storage.readJson(u"sent"_s));
    if (!sentDocument)
        co_return;
    const std::optional<QJsonObject> readDocument = co_await alive(storage.readJson(u"read"_s));
    if (!readDocument)
        co_return;
    std::optional<std::optional<QByteArray>> storedLogo = co_await alive(storage.readLogo());
    if (!storedLogo)
        co_return;

    companySettings = objectOf(*companyText);
    m_companySettingsJson = companySettings.isEmpty() ? QString() : compactJson(companySettings);
    for (auto it = companySettings.constBegin(); it != companySettings.constEnd(); ++it)
        document->insert(it.key(), it.value());
    settings = Settings::fromJson(*document);
    store = Store::fromDocuments(*learned, *senders, settings.sharedDomains);
    sent = RecentIds::fromDocument(*sentDocument);
    read = RecentIds::fromDocument(*readDocument);
    logo = *std::move(storedLogo);
}

QCoro::Task<> AppState::identifyDevice()
{
    const std::optional<QString> machineCode = m_desktop->desktopMachineCode();
    desktop = machineCode && !machineCode->isEmpty();
    if (desktop) {
        deviceId = *machineCode;
        co_return;
    }
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<QString>> secret = co_await alive(storage.secret(deviceSecret));
    if (!secret)
        co_return;
    QString id = secret->value_or(QString());
    if (id.isEmpty()) {
        const std::optional<QJsonObject> device = co_await alive(storage.readJson(deviceDocument));
        if (!device)
            co_return;
        id = device->value(u"code"_s).toString();
    }
    if (!id.isEmpty()) {
        deviceId = id;
        co_return;
    }
    // Kept twice: the secure store may be unavailable, and the document then still holds it.
    deviceId = newDeviceId();
    if (!co_await alive(storage.setSecret(deviceSecret, deviceId)))
        co_return;
    QJsonObject device;
    device.insert(u"code"_s, deviceId);
    co_await storage.writeJson(deviceDocument, device);
}

QCoro::Task<> AppState::refreshAccount()
{
    const platform::LifetimeGuard alive(this);
    const std::optional<std::optional<AccountSession>> current = co_await alive(providedSession());
    if (!current)
        co_return;
    session = *current;
    if (session && m_hooks.syncCompanyConfig) {
        try {
            if (!co_await alive(m_hooks.syncCompanyConfig(*this, *session)))
                co_return;
        } catch (const std::exception &failure) {
            qCWarning(lcState) << "company configuration sync failed:" << failure.what();
            if (!alive)
                co_return;
        }
    }
    touch(Area::account);
}

QCoro::Task<std::optional<AccountSession>> AppState::providedSession() const
{
    if (!m_accountProvider)
        co_return std::nullopt;
    co_return co_await m_accountProvider();
}

QCoro::Task<> AppState::writeSettings()
{
    QJsonObject document = settings.toJson();
    // A company-managed key follows the user's change in the company map, not in the document.
    const QStringList managed = companySettings.keys();
    for (const QString &key : managed) {
        if (document.contains(key))
            companySettings.insert(key, document.take(key));
    }
    const QString companyText = companySettings.isEmpty() ? QString() : compactJson(companySettings);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(storage.writeJson(settingsDocument, document)) || companyText == m_companySettingsJson)
        co_return;
    m_companySettingsJson = companyText;
    // (g++ 12 destroys temporaries of a conditional inside co_await twice: build the value first.)
    std::optional<QString> secret;
    if (!companyText.isEmpty())
        secret = companyText;
    co_await storage.setSecret(companySettingsSecret, secret);
}

QCoro::Task<> AppState::saveSettings(bool reconnect)
{
    OrderI18n::use(settings.language);
    if (m_hooks.setOcr)
        m_hooks.setOcr(*this);
    store.setShared(settings.sharedDomains);
    const platform::LifetimeGuard alive(this);
    if (!co_await alive(writeSettings()))
        co_return;
    touch(Area::settings);
    if (reconnect)
        co_await connect();
}

QCoro::Task<> AppState::setLanguage(QString language)
{
    settings.language = OrderI18n::normalise(language);
    co_await saveSettings();
}

QString AppState::outDir() const
{
    return settings.outDir.isEmpty() ? m_desktop->defaultExportDir() : settings.outDir;
}

platform::AppError AppState::closed()
{
    return platform::AppError(u"Η εφαρμογή έκλεισε."_s);
}

void AppState::touch(Areas areas)
{
    const std::pair<Area, void (AppState::*)()> areaSignals[] = {
        {Area::settings, &AppState::settingsChanged},     {Area::catalogue, &AppState::catalogueChanged},
        {Area::mails, &AppState::mailsChanged},           {Area::busy, &AppState::busyChanged},
        {Area::errors, &AppState::errorsChanged},         {Area::openOrder, &AppState::openOrderChanged},
        {Area::statistics, &AppState::statisticsChanged}, {Area::account, &AppState::accountChanged},
        {Area::learned, &AppState::learnedChanged},       {Area::update, &AppState::updateChanged},
    };
    for (const auto &[area, signal] : areaSignals) {
        if (areas.testFlag(area))
            Q_EMIT(this->*signal)();
    }
    Q_EMIT changed();
}

} // namespace order_intake
