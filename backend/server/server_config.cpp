/*
 * Turns the command line into a filled ServerConfig, folding the four database options into one
 * libpq connection string. configFromArguments checks values in order and stops at the first one
 * it refuses, returning nothing and leaving the reason in error. The token secret is read last, so
 * a bad port or lifetime is reported before a bad secret.
 */
#include "backend/server/server_config.h"

#include <QCommandLineParser>
#include <QFile>

using namespace Qt::StringLiterals;

namespace backend {
namespace {

// A value of a libpq connection string, quoted.
QByteArray conninfoValue(const QString &value)
{
    QString quoted = value;
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added for a quote would itself be doubled. A value such as it's a\b becomes 'it\'s a\\b',
    // and the outer quotes let spaces and empty values through.
    quoted.replace(u'\\', u"\\\\"_s);
    quoted.replace(u'\'', u"\\'"_s);
    return (u'\'' + quoted + u'\'').toUtf8();
}

} // namespace

std::optional<ServerConfig> configFromArguments(const QStringList &arguments, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"The backend's REST, authentication and realtime interface over PostgreSQL."_s);
    parser.addHelpOption();
    const QCommandLineOption host(u"pg-host"_s, u"Database host or socket folder."_s, u"host"_s, u"/var/run/postgresql"_s);
    const QCommandLineOption pgPort(u"pg-port"_s, u"Database port."_s, u"port"_s, u"5432"_s);
    const QCommandLineOption database(u"pg-database"_s, u"Database name."_s, u"name"_s, u"postgres"_s);
    const QCommandLineOption user(u"pg-user"_s, u"Database user."_s, u"user"_s, u"postgres"_s);
    const QCommandLineOption listen(u"port"_s, u"Port on 127.0.0.1 (0: a free one)."_s, u"port"_s, u"0"_s);
    const QCommandLineOption secret(u"jwt-secret-file"_s, u"File holding the token secret."_s, u"file"_s);
    const QCommandLineOption lifetime(u"token-lifetime"_s, u"Access token lifetime in seconds."_s, u"seconds"_s,
                                      u"3600"_s);
    const QCommandLineOption passwords(u"min-password-length"_s, u"Shortest password accepted."_s, u"length"_s,
                                       u"12"_s);
    const QCommandLineOption noConfirm(u"no-signup-confirmation"_s, u"New accounts need no e-mail code."_s);
    const QCommandLineOption codes(u"codes-file"_s, u"File the e-mail codes are written to."_s, u"file"_s);
    parser.addOptions({host, pgPort, database, user, listen, secret, lifetime, passwords, noConfirm, codes});
    // Unlike process(), parse() neither prints nor exits, so the caller decides what to do with
    // the message.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    // Help takes the same route as a failure: no configuration, and the text to show in error.
    if (parser.isSet(u"help"_s)) {
        error = parser.helpText();
        return std::nullopt;
    }
    ServerConfig config;
    config.conninfo = "host=" + conninfoValue(parser.value(host)) + " port=" + conninfoValue(parser.value(pgPort))
                      + " dbname=" + conninfoValue(parser.value(database)) + " user=" + conninfoValue(parser.value(user))
                      + " application_name=tessaro-backend options='-c client_min_messages=warning'";
    bool ok = false;
    const uint port = parser.value(listen).toUInt(&ok);
    // The range is tested before narrowing to 16 bits: 65536 would otherwise wrap to 0, which
    // means a free port.
    if (!ok || port > 65535) {
        error = u"--port: not a port number"_s;
        return std::nullopt;
    }
    config.port = quint16(port);
    config.tokenLifetime = parser.value(lifetime).toInt(&ok);
    if (!ok || config.tokenLifetime <= 0) {
        error = u"--token-lifetime: not a number of seconds"_s;
        return std::nullopt;
    }
    config.minimumPasswordLength = std::max(1, parser.value(passwords).toInt());
    config.confirmSignUps = !parser.isSet(noConfirm);
    config.codesFile = parser.value(codes);
    // The file wins over the environment variable when both are given.
    if (parser.isSet(secret)) {
        QFile file(parser.value(secret));
        if (!file.open(QIODevice::ReadOnly)) {
            error = u"--jwt-secret-file: "_s + file.errorString();
            return std::nullopt;
        }
        // Trimming keeps a final newline in the file from becoming part of the key.
        config.jwtSecret = file.readAll().trimmed();
    } else {
        config.jwtSecret = qgetenv("TESSARO_JWT_SECRET");
    }
    // Counts bytes after trimming. An unset variable gives an empty array and is refused here too.
    if (config.jwtSecret.size() < 32) {
        error = u"the token secret (--jwt-secret-file or TESSARO_JWT_SECRET) must have at least 32 characters"_s;
        return std::nullopt;
    }
    return config;
}

} // namespace backend
