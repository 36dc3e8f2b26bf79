#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace backend {

// How the program is started: its database, its port and its secret.
struct ServerConfig
{
    QByteArray conninfo;         // libpq's connection string
    quint16 port = 0;            // on 127.0.0.1; 0 picks a free one
    QByteArray jwtSecret;        // signs and verifies every token
    int tokenLifetime = 3600;    // seconds
    int minimumPasswordLength = 12;
    bool confirmSignUps = true;  // new accounts wait for their e-mail code
    QString codesFile;           // e-mail codes are appended here (and logged)
};

// The configuration from the command line, or an error message. The secret
// comes from --jwt-secret-file or TESSARO_JWT_SECRET; there is no built-in one.
std::optional<ServerConfig> configFromArguments(const QStringList &arguments, QString &error);

} // namespace backend
