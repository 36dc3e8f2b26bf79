#include "platform/engine/app_entry.h"

#include <QStringList>
#include <QWidget>

// The application's entry point. The arguments are accepted and not read.
TESSARO_APP_ENTRY(const QStringList *arguments)
{
    Q_UNUSED(arguments);
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("suiteRoot"));
    return root;
}
