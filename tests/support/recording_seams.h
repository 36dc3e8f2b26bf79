#pragma once

#include "platform/ui/system_seams.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QWidget;

namespace test_support {

// System seams that answer what the test set and record what screens asked.
// Install on the test's window: platform::ui::installSeams(window, seams).
class RecordingSeams : public platform::ui::SystemSeams
{
public:
    // The answers of the dialogs: a path, or none for a cancel.
    std::optional<QString> fileToOpen;
    std::optional<QString> fileToSave;
    std::optional<QString> folderChosen;
    QString clipboard;
    bool opens = true; // what openUrl and share answer

    // What was asked, in order: "openFile <filter>", "saveFile <name> <filter>",
    // "folder <title>".
    QStringList dialogs;
    QList<QUrl> opened;
    QStringList shared;
    int alerts = 0;

    QCoro::Task<std::optional<QString>> openFile(QWidget *, QString, QString filter) override
    {
        dialogs.append(QStringLiteral("openFile ") + filter);
        co_return fileToOpen;
    }
    QCoro::Task<std::optional<QString>> saveFile(QWidget *, QString, QString suggestedName, QString filter) override
    {
        dialogs.append(QStringLiteral("saveFile ") + suggestedName + u' ' + filter);
        co_return fileToSave;
    }
    QCoro::Task<std::optional<QString>> folder(QWidget *, QString title, QString) override
    {
        dialogs.append(QStringLiteral("folder ") + title);
        co_return folderChosen;
    }
    bool openUrl(const QUrl &address) override
    {
        opened.append(address);
        return opens;
    }
    QString clipboardText() override { return clipboard; }
    void setClipboardText(const QString &text) override { clipboard = text; }
    bool share(const QString &path) override
    {
        shared.append(path);
        return opens;
    }
    void alert() override { ++alerts; }
};

// Installs new recording seams on the window and gives them.
inline std::shared_ptr<RecordingSeams> recordSeams(QWidget *window)
{
    auto seams = std::make_shared<RecordingSeams>();
    platform::ui::installSeams(window, seams);
    return seams;
}

} // namespace test_support
