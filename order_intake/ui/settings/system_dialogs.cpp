/*
 * Keeps one pair of choosers for the whole process, built over QFileDialog on the first call and
 * handed out by reference, so a replacement reaches later callers.
 */
#include "order_intake/ui/settings/system_dialogs.h"

#include <QFileDialog>

namespace order_intake {

SystemDialogs &systemDialogs()
{
    static SystemDialogs dialogs = {
        [](QWidget *parent, const QString &title, const QString &filter) {
            return QFileDialog::getOpenFileName(parent, title, QString(), filter);
        },
        [](QWidget *parent, const QString &title, const QString &start) {
            return QFileDialog::getExistingDirectory(parent, title, start);
        },
    };
    return dialogs;
}

} // namespace order_intake
