#pragma once

#include "platform/ui/overlay.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

namespace platform::ui {
class IconButton;
}

namespace order_intake {

class AppState;
class SettingsForm;

// The settings of the order-intake application on the desktop: one modal
// dialog over a working copy of the settings, written back only by
// "Αποθήκευση"; closing it any other way drops the working copy.
class DesktopSettings : public platform::ui::Overlay
{
    Q_OBJECT

public:
    DesktopSettings(QWidget *context, AppState &state);

    SettingsForm &form() const { return *m_form; }
    // The section with the id ("files", "email", "relay", "ai", "export",
    // "office", "backup", "appearance", "pylon", "about"), or nothing.
    QWidget *section(const QString &id) const;
    // Scrolls the section into view; an id no section has scrolls to the end.
    void goTo(const QString &id);
    // Saves the working copy and closes; stays open when it cannot be saved.
    QCoro::Task<> save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();
    // Sets the texts and builds the list of sections in the current language.
    void translate();

    SettingsForm *m_form;
    QLabel *m_title;
    platform::ui::IconButton *m_close;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

// Opens the dialog over the context's window, at the section when one is
// given; completes when it closes.
QCoro::Task<> showDesktopSettings(QWidget *context, AppState &state, std::optional<QString> section);

} // namespace order_intake
