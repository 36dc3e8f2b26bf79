#pragma once

namespace platform {

// Makes SIGTERM, SIGINT and SIGHUP end the Qt event loop normally, so the
// program closes its window and returns from exec() with exit code 0.
// Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace platform
