#pragma once

#include "platform/ui/page_stack.h"

#include <QCoro/QCoroTask>

namespace order_intake {

class AppState;
class SettingsForm;

// The Pylon page of phones and tablets: the Connectivity API or the maker's
// bridge, the document fields, the connection check, the download of items
// and customers, and Save, which writes the page's values and closes.
class PylonPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit PylonPage(AppState &state, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }
    // Writes the page's values and closes; stays open when writing failed.
    QCoro::Task<> save();

private:
    QCoro::Task<> loadPasswordStored();

    AppState &m_state;
    SettingsForm *m_form;
    bool m_passwordStored = false;
};

} // namespace order_intake
