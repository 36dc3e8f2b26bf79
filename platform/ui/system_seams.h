#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QWidget;

namespace platform::ui {

// What screens ask of the system they run on: its file and folder dialogs,
// opening addresses, the clipboard, sharing and the alert sound. Screens reach
// them through their screen context; tests install recording fakes on their
// window (installSeams). The methods here are the system's own.
class SystemSeams
{
public:
    virtual ~SystemSeams() = default;

    // A file chosen to open; none when cancelled. filter: "Excel (*.xlsx)".
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget *parent, QString title, QString filter);
    // Where to save a file, starting from the suggested name; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget *parent, QString title, QString suggestedName,
                                                         QString filter);
    // A folder, starting at start ("" for the system's choice); none when cancelled.
    virtual QCoro::Task<std::optional<QString>> folder(QWidget *parent, QString title, QString start);
    // Opens a web, mail or telephone address, or a file, in its default
    // program; whether the system could.
    virtual bool openUrl(const QUrl &address);
    // The clipboard's plain text ("" for none).
    virtual QString clipboardText();
    virtual void setClipboardText(const QString &text);
    // Hands a saved file on to the user's other programs (on the desktop: opens
    // it in its default program); whether the system could.
    virtual bool share(const QString &path);
    // The system's alert sound, once.
    virtual void alert();
};

// Gives the widget and everything it holds the seams (tests: a recording fake).
void installSeams(QWidget *root, std::shared_ptr<SystemSeams> seams);
// The seams of the nearest widget up the parent chain that has them; the
// system's own when none has.
SystemSeams &seamsOf(const QWidget *widget);

} // namespace platform::ui
