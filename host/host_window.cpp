#include "host/host_window.h"

#include <QVBoxLayout>

namespace host {

HostWindow::HostWindow(std::unique_ptr<QWidget> content)
{
    setWindowTitle(QStringLiteral("Corvana Tessaro"));
    // Logical pixels: Qt scales them by the screen's device pixel ratio.
    setGeometry(defaultX, defaultY, defaultWidth, defaultHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content.release());
}

} // namespace host
