#pragma once

#include "platform/ui/screen_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;

namespace order_intake {

class AppState;

// The settings row of the application's language: Ελληνικά or English. A
// choice other than the current one is stored and the application rebuilds.
class LanguagePicker : public QWidget
{
    Q_OBJECT

public:
    explicit LanguagePicker(AppState &state, QWidget *parent = nullptr);

    QComboBox *choice() const { return m_choice; }

private:
    void sync();
    QCoro::Task<> choose(int index);

    AppState &m_state;
    QLabel *m_icon;
    QLabel *m_title;
    QComboBox *m_choice;
    platform::ui::ScreenContext m_screen{this};
};

} // namespace order_intake
