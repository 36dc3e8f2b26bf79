#include "platform/ui/system_seams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QVariant>
#include <QWidget>

Q_DECLARE_METATYPE(std::shared_ptr<platform::ui::SystemSeams>)

namespace platform::ui {

namespace {

constexpr char seamsProperty[] = "platformSystemSeams";

std::optional<QString> chosen(const QString &path)
{
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

} // namespace

QCoro::Task<std::optional<QString>> SystemSeams::openFile(QWidget *parent, QString title, QString filter)
{
    co_return chosen(QFileDialog::getOpenFileName(parent, title, QString(), filter));
}

QCoro::Task<std::optional<QString>> SystemSeams::saveFile(QWidget *parent, QString title, QString suggestedName,
                                                          QString filter)
{
    co_return chosen(QFileDialog::getSaveFileName(parent, title, suggestedName, filter));
}

QCoro::Task<std::optional<QString>> SystemSeams::folder(QWidget *parent, QString title, QString start)
{
    co_return chosen(QFileDialog::getExistingDirectory(parent, title, start));
}

bool SystemSeams::openUrl(const QUrl &address)
{
    return QDesktopServices::openUrl(address);
}

QString SystemSeams::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void SystemSeams::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool SystemSeams::share(const QString &path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

void SystemSeams::alert()
{
    QApplication::beep();
}

void installSeams(QWidget *root, std::shared_ptr<SystemSeams> seams)
{
    root->setProperty(seamsProperty, QVariant::fromValue(std::move(seams)));
}

SystemSeams &seamsOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(seamsProperty);
        if (value.isValid())
            return *value.value<std::shared_ptr<SystemSeams>>();
    }
    static SystemSeams system;
    return system;
}

} // namespace platform::ui
