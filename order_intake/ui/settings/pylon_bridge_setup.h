#pragma once

#include "order_intake/ui/settings/pylon_bridge_form.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace order_intake {

class AppState;

// The card through which the clerk activates the company's bridge database
// and copies what Pylon's database scenario needs.
class PylonBridgeSetup : public QFrame
{
    Q_OBJECT

public:
    explicit PylonBridgeSetup(AppState &state, QWidget *parent = nullptr);

    PylonBridgeForm &form() { return m_form; }
    // Asks first; a new password only when the user confirms.
    QCoro::Task<> newPassword();

private:
    void sync();

    PylonBridgeForm m_form;
    // The views by PylonBridgeForm::View; only the current one is shown, so
    // that the card is as high as it.
    QList<QWidget *> m_views;
    QPushButton *m_activate;
    QVBoxLayout *m_lines;
    QLineEdit *m_ip;
    QPushButton *m_saveIp;
    QPushButton *m_reset;
    QProgressBar *m_progress;
    QLabel *m_message;
    QString m_answeredIp;
};

} // namespace order_intake
