#pragma once

#include <QtContainerFwd>
#include <QtGlobal>

class QWidget;

namespace platform {

// The one function the application library exports. The engine calls it once,
// after the application object exists, with the program's arguments (all but
// the program name); it returns the root widget, owned by the caller.
using AppEntryPoint = QWidget *(*)(const QStringList *arguments);

inline constexpr char appEntrySymbol[] = "tessaro_app_main";

} // namespace platform

#define TESSARO_APP_ENTRY extern "C" Q_DECL_EXPORT QWidget *tessaro_app_main
