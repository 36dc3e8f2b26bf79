#include "order_intake/app/company_config.h"
#include "order_intake/desktop/backend_io.h"
#include "order_intake/desktop/older_desktop_data.h"
#include "order_intake/main.h"

#ifdef Q_OS_UNIX
#include "platform/posix/quit_on_signal.h"
#endif

#include <QApplication>

#include <exception>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> closeQuietly(std::shared_ptr<order_intake::MailSource> source)
{
    try {
        co_await source->close();
    } catch (const std::exception &) {
        // The application ends either way.
    }
}

} // namespace

// Tallibo on its own, outside the suite: a stand-alone installation.
int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"Tallibo"_s);
#ifdef Q_OS_UNIX
    platform::quitOnTerminationSignals();
#endif
    order_intake::AppState::Services services;
    services.desktop = std::make_shared<order_intake::BackendDesktopServices>();
    services.hooks.desktopImport = [] { return order_intake::desktopImport(order_intake::Desktop()); };
    services.hooks = order_intake::withCompanyConfig(std::move(services.hooks));
    // Files named on the command line come in as shared files.
    const std::unique_ptr<order_intake::Tallibo> view = order_intake::startStandalone(
        std::move(services), order_intake::HomeSeams::system(QCoreApplication::arguments().mid(1)));
    view->resize(1280, 720);
    view->show();
    const int code = QApplication::exec();
    QCoro::waitFor(closeQuietly(view->state().source));
    return code;
}
