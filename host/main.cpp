#include "host/host_window.h"
#include "platform/engine/engine.h"

#ifdef Q_OS_UNIX
#include "platform/posix/quit_on_signal.h"
#endif

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
#ifdef Q_OS_UNIX
    platform::quitOnTerminationSignals();
#endif

    // Engine assets and the application library live in data/ beside the program.
    platform::Engine engine(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data")));
    if (!engine.load()) {
        std::fprintf(stderr, "corvana_tessaro: %s\n", qPrintable(engine.errorString()));
        return 1;
    }
    qInfo("corvana_tessaro: loaded %s", qPrintable(QDir::toNativeSeparators(engine.libraryPath())));

    // Every argument but the program name goes to the application.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    host::HostWindow window(engine.run(arguments));
    window.show();
    return QApplication::exec();
}
