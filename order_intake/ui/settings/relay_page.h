#pragma once

#include "platform/ui/page_stack.h"

namespace order_intake {

class AppState;
class SettingsForm;

// The page of phones and tablets that connects the messaging relay: its
// address and key, saved and checked at once.
class RelayPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit RelayPage(AppState &state, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }

private:
    SettingsForm *m_form;
};

} // namespace order_intake
