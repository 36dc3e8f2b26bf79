#pragma once

#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct evp_md_ctx_st;

// The order-intake application's own updater: the signed release manifest on
// the maker's server and the check of a downloaded package.
namespace order_intake {

// The version of this build.
inline constexpr QLatin1StringView appVersion("1.4.11");

// A failed update check, a rejected manifest or a package that did not arrive
// intact; the message is the text shown.
class UpdateError : public platform::AppError
{
public:
    using AppError::AppError;
};

// A release whose manifest passed every check.
struct AppUpdate
{
    QString version;
    QString sha256; // of the package, lower-case hexadecimal
    QString url;    // of the package
    QString notes;  // in the application's language; may be empty
    qint64 size = 0; // of the package, in bytes
};

// Where the releases come from and who signs them.
struct UpdateChannel
{
    QUrl server;          // the maker's server: the manifest, and the only host of packages
    QByteArray publicKey; // raw Ed25519 key (32 bytes) that signs the manifests
    QString appId;        // the "app" that manifests for this application name
    std::chrono::milliseconds timeout{15000}; // for the whole manifest response

    // The values of this build.
    static UpdateChannel standard();
};

// The release that a manifest offers for the platform key ("windows"). Nothing in it
// is read before the signature of its payload is verified. Throws UpdateError.
AppUpdate verifyUpdateManifest(const QString &manifest, const QString &platformKey,
                               const UpdateChannel &channel = UpdateChannel::standard());

// Whether the version ("1.4.12") is newer than appVersion.
bool isNewer(QStringView version);

// The release of the stable manifest when it is newer than this build, else
// nothing (also when there is no manifest). Throws UpdateError.
QCoro::Task<std::optional<AppUpdate>> checkUpdate(UpdateChannel channel = UpdateChannel::standard());

// Checks a package while it downloads: feed every chunk, then finish.
class PackageCheck
{
public:
    explicit PackageCheck(const AppUpdate &update);
    ~PackageCheck();
    PackageCheck(const PackageCheck &) = delete;
    PackageCheck &operator=(const PackageCheck &) = delete;

    // Throws UpdateError as soon as more bytes came than the release has.
    void add(QByteArrayView chunk);
    // Throws UpdateError unless the package has the release's size and SHA-256.
    void finish();

private:
    struct DigestFree
    {
        void operator()(evp_md_ctx_st *digest) const;
    };

    std::unique_ptr<evp_md_ctx_st, DigestFree> m_digest;
    qint64 m_expectedSize;
    QString m_expectedSha256;
    qint64 m_received = 0;
};

// Downloads the release's package into the file at the path through a
// PackageCheck: the download stops as soon as more bytes arrive than the
// release has, and a package that fails or does not arrive leaves no file.
// progress, when set, gets the fraction of the release's size received so far.
// Throws UpdateError.
QCoro::Task<> downloadPackage(AppUpdate update, QString path, std::function<void(double)> progress);

} // namespace order_intake
