#pragma once

#include "platform/engine/app_entry.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace platform {

// Loads the compiled application library from the project folder and starts it.
// A Qt application object must exist before run() is called.
class Engine
{
public:
    explicit Engine(QString projectFolder, QString libraryName = QStringLiteral("app"));
    ~Engine();

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Loads the library and resolves its entry point; on failure errorString() says why.
    bool load();
    bool isLoaded() const { return m_entry != nullptr; }

    // Calls the entry point with the arguments; returns the application's root widget.
    std::unique_ptr<QWidget> run(const QStringList &arguments);

    QString projectFolder() const { return m_projectFolder; }
    QString libraryPath() const;
    QString errorString() const { return m_error; }

private:
    QString m_projectFolder;
    QLibrary m_library;
    AppEntryPoint m_entry = nullptr;
    QString m_error;
};

} // namespace platform
