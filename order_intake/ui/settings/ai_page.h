#pragma once

#include "platform/ui/page_stack.h"

namespace order_intake {

class AppState;
class SettingsForm;

// The AI page of phones and tablets: the provider, its key check (the local
// model server's on a desktop) and the photo reading and assistant switches.
// A passed check and each switch are written to the settings at once.
class AiPage : public platform::ui::Page
{
    Q_OBJECT

public:
    explicit AiPage(AppState &state, QWidget *parent = nullptr);

    SettingsForm &form() const { return *m_form; }

private:
    SettingsForm *m_form;
};

} // namespace order_intake
