#include "platform/engine/engine.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace platform {

Engine::Engine(QString projectFolder, QString libraryName)
    : m_projectFolder(std::move(projectFolder))
    , m_library(QDir(m_projectFolder).filePath(libraryName))
{
}

Engine::~Engine() = default; // the library stays mapped until the process ends

bool Engine::load()
{
    if (m_entry)
        return true;
    if (!QFileInfo(m_projectFolder).isDir()) {
        m_error = QStringLiteral("The project folder %1 does not exist.")
                      .arg(QDir::toNativeSeparators(m_projectFolder));
        return false;
    }
    if (!m_library.load()) {
        m_error = QStringLiteral("Cannot load the application library from %1: %2")
                      .arg(QDir::toNativeSeparators(m_projectFolder), m_library.errorString());
        return false;
    }
    m_entry = reinterpret_cast<AppEntryPoint>(m_library.resolve(appEntrySymbol));
    if (!m_entry) {
        m_error = QStringLiteral("The application library %1 has no entry point %2.")
                      .arg(QDir::toNativeSeparators(m_library.fileName()),
                           QLatin1StringView(appEntrySymbol));
        return false;
    }
    m_error.clear();
    return true;
}

std::unique_ptr<QWidget> Engine::run(const QStringList &arguments)
{
    if (!load())
        return nullptr;
    return std::unique_ptr<QWidget>(m_entry(&arguments));
}

QString Engine::libraryPath() const
{
    return m_library.fileName();
}

} // namespace platform
