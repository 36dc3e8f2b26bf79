// tessaro-backend: the hosted backend's wire (REST, authentication, realtime)
// served from a local PostgreSQL, for development runs and tests.

#include "backend/server/backend_server.h"
#include "backend/server/pg_connection.h"
#include "backend/server/server_config.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tessaro-backend"_s);
    QString error;
    const std::optional<backend::ServerConfig> config = backend::configFromArguments(app.arguments(), error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    try {
        backend::BackendServer server(*config);
        if (!server.listen()) {
            std::fprintf(stderr, "tessaro-backend: cannot listen on port %u\n", unsigned(config->port));
            return 1;
        }
        // The first line tells a starter where to connect and with which key.
        std::printf("listening on http://127.0.0.1:%u anon key %s\n", unsigned(server.port()),
                    qPrintable(server.anonKey()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const backend::PgError &failure) {
        std::fprintf(stderr, "tessaro-backend: database: %s\n", failure.what());
        return 1;
    }
}
