#pragma once

#include "order_intake/app/account_session.h"
#include "order_intake/app/state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// A company's configuration of the order-intake application (settings,
// secrets, ERP workbooks, logo): taken from the maker's account service by
// revision, from signed and encrypted ".tlconf" files, and exported as JSON.
//
// A ".tlconf" file is the text "TLC1.<payload>.<signature>", white space
// ignored: the payload is base64url of nonce (12) | AES-256-GCM ciphertext |
// tag (16) of the configuration's UTF-8 JSON under the company key; the
// signature is base64url of the Ed25519 signature of the payload's text.
namespace order_intake {

// A workbook of the configuration.
struct CompanyFile
{
    QString name;
    QByteArray bytes;

    bool operator==(const CompanyFile &) const = default;
};

struct CompanyConfig
{
    QString companyId;
    QJsonObject settings;               // settings keys to impose
    QMap<QString, QString> secrets;     // only the known secret names
    QMap<QString, CompanyFile> files;   // by kind name ("items", "customers")
    std::optional<QByteArray> logo;

    bool operator==(const CompanyConfig &) const = default;
};

// What the account delivers for opening a company's files: the company id
// "c" and the company's AES-256 key "k" (base64url of 32 bytes).
struct CompanyKeys
{
    QString companyId;
    QString key;
};

// Who signs configuration files and where the bundled one is.
struct CompanyConfigTrust
{
    QByteArray publicKey; // raw Ed25519 key (32 bytes)
    QString asset;        // the bundled file; empty for none

    // The key of this build and the resource ":/company/config.tlconf".
    static CompanyConfigTrust standard();
};

// A company configuration that cannot be opened, applied or exported; the
// message is the text shown.
class CompanyConfigError : public platform::AppError
{
public:
    using AppError::AppError;
};

// The configuration of its JSON form, read leniently.
CompanyConfig companyConfigFromJson(const QJsonObject &json);

// A settings key that holds a password, secret, token or API key.
bool looksSecret(const QString &key);

// Whether the signature segment is a valid Ed25519 signature of the payload
// segment's text with the key.
bool verifySignature(const QString &payload, const QString &signature, const QByteArray &publicKey);

// The configuration of a ".tlconf" text for the company of the keys. Throws
// CompanyConfigError: an altered or unsigned file, no company key, a file of
// another company.
CompanyConfig openCompanyConfig(const QString &text, const std::optional<CompanyKeys> &keys,
                                const CompanyConfigTrust &trust = CompanyConfigTrust::standard());

// The company keys the account delivered, kept in the secret "company_keys"; nothing without.
QCoro::Task<std::optional<CompanyKeys>> companyKeys(const Storage &storage);

// Operations on the state of an account. The state must outlive each task.

// Imposes the configuration: its settings become company-managed, its
// secrets, logo and workbooks (items, customers) are stored, and the company
// is recorded; then saves the settings. Returns the summary for the user.
// Everything that can be refused (the logo, the workbooks) is checked first:
// a refused configuration changes nothing.
QCoro::Task<QString> applyCompanyConfig(AppState &state, CompanyConfig config, bool reconnect = true);

// Opens the file text with the account's company keys and applies it without
// reconnecting. Throws CompanyConfigError.
QCoro::Task<QString> importCompanyConfig(AppState &state, QString text,
                                         CompanyConfigTrust trust = CompanyConfigTrust::standard());

// Imports the bundled file (once per content) and every ".tlconf" file
// dropped into the data folder (deleted once imported). A file that fails
// stays and is tried at the next start. Never fails for a bad file.
QCoro::Task<> importPendingConfig(AppState &state, CompanyConfigTrust trust = CompanyConfigTrust::standard());

// Takes over the account service's configuration when its revision differs
// from the one last taken; the service never sets secrets. Never fails: a
// failure leaves the revision unrecorded, and the next refresh tries again.
QCoro::Task<> syncCompanyConfig(AppState &state, AccountSession session);

// The JSON text of the installation's configuration for the customer: its
// settings without per-installation and secret-looking keys, its workbooks
// and logo; never a secret. Throws CompanyConfigError for an empty name.
QCoro::Task<QString> exportCompanyConfig(AppState &state, QString customerName);

// The file name of an exported customer configuration: the trimmed name with
// each of \ / : * ? " < > | replaced by "_", then "-ρυθμίσεις.json".
QString customerConfigFileName(const QString &customerName);

// Writes the customer's configuration (exportCompanyConfig) as a new file of
// customerConfigFileName in the folder; its path. Fails like
// exportCompanyConfig and when the file cannot be written.
QCoro::Task<QString> exportCompanyConfigTo(AppState &state, QString customerName, QString folder);

// Makes the picture at the path the logo, or removes the logo for none.
QCoro::Task<> setLogoFrom(AppState &state, std::optional<QString> path);

// The company of the last applied configuration, or empty.
QCoro::Task<QString> companyConfigFrom(AppState &state);

// The hooks with the company configuration's seams (syncCompanyConfig,
// importPendingConfig) filled: what the suite gives the states it creates.
AppState::Hooks withCompanyConfig(AppState::Hooks hooks, CompanyConfigTrust trust = CompanyConfigTrust::standard());

} // namespace order_intake
