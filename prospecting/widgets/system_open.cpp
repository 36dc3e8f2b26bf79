#include "prospecting/widgets/system_open.h"

#include <QDesktopServices>

namespace prospecting {
namespace {

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> open = [](const QUrl &address) { return QDesktopServices::openUrl(address); };
    return open;
}

} // namespace

bool openWithSystem(const QUrl &address)
{
    return opener()(address);
}

void setSystemOpener(std::function<bool(const QUrl &)> replacement)
{
    opener() = std::move(replacement);
}

} // namespace prospecting
