#pragma once

#include <QFont>

namespace platform::ui {

// Registers the fonts compiled into the program (the icon fonts and Noto Sans
// for Greek where the system lacks Segoe UI) and the kit's style (Fusion with
// the tooltip timing). Needs the application object; later calls do nothing.
void installKit();

// The text font of the screens: Segoe UI Variable, else Segoe UI, else Noto
// Sans, at the pixel size.
QFont uiFont(int pixelSize = 14);

// A monospaced font with Greek: Consolas, else DejaVu Sans Mono.
QFont monoFont(int pixelSize = 13);

} // namespace platform::ui
