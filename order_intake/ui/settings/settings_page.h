#pragma once

#include "order_intake/ui/settings/settings_form.h"
#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>

class QScrollArea;

namespace order_intake {

class AppState;

// A settings page of phones and tablets that opens over the settings page:
// one section over its own working copy of the live settings, written by
// "Αποθήκευση", which closes the page; going back drops what was typed.
class SettingsSubPage : public platform::ui::Page
{
    Q_OBJECT

public:
    enum class Kind { mail, relay, ai, pylon };

    SettingsSubPage(AppState &state, Kind kind, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }
    // Saves the working copy and closes; stays open when it cannot be saved.
    QCoro::Task<> save();

private:
    SettingsForm *m_form;
};

// The settings of phones and tablets as one scrolling page: the files, the
// entries of the mail, relay, Pylon and AI pages, the office, the Excel
// layout, backup, appearance and the program. What is changed here is
// written at once.
class SettingsPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit SettingsPage(AppState &state, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }
    // Writes what is still unsaved and closes.
    QCoro::Task<> leave();

private:
    // A new form over the live settings and the list built over it, in the
    // current language.
    void build();
    // The heading and the entry that opens the sub-page.
    QWidget *entries(SettingsSubPage::Kind kind);
    QCoro::Task<> open(SettingsSubPage::Kind kind);
    // Writes the form when it differs from the live settings.
    QCoro::Task<> write();

    AppState &m_state;
    SettingsForm *m_form = nullptr;
    SettingsDraft m_written; // the form's draft as last written
    QScrollArea *m_scroll;
    bool m_covered = false; // a sub-page is open
    bool m_writing = false;
    bool m_again = false;
};

} // namespace order_intake
