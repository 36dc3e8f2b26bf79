#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The problem report: a short plain-text summary of the installation and the
// settings document, both free of credentials.
namespace order_intake {

// What the summary tells about the installation at the time of the report.
struct ProblemFacts
{
    QDateTime time;                    // local
    QString deviceId;
    QString mailLabel;                 // of the current mail source
    qsizetype catalogItems = 0;        // 0 without a catalogue
    std::optional<QString> error;      // AppState.error
    std::optional<QString> readError;  // AppState.readError
};

// One entry a line: the application and its version, the date, the computer
// code, the mail source, the catalogue's size, the error and the warning when
// set, an empty line, then the description ("-" when empty).
QString problemSummary(const ProblemFacts &facts, const QString &description);

// Whether a key names a credential: a secret of the secure store, or any key
// that reads like a password, secret, token or key.
bool namesSecret(const QString &key);

// The settings document as JSON indented by one space per level, with every
// member whose key names a credential left out, at any depth.
QString reportSettingsJson(const QJsonObject &settings);

} // namespace order_intake
