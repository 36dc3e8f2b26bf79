#include "prospecting/widgets/save_file.h"

#include "platform/storage/io_files.h"
#include "prospecting/widgets/system_open.h"

#include <QFileDialog>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace prospecting {
namespace {

SaveDialog &saveDialog()
{
    static SaveDialog dialog = [](QWidget *parent, const QString &name, const QString &filter) {
        return QFileDialog::getSaveFileName(parent, QString(), name, filter);
    };
    return dialog;
}

} // namespace

std::optional<QString> saveOrShareFile(QWidget *parent, const QByteArray &bytes, const QString &extension,
                                       const QString &suggestedName, const QString &typeLabel)
{
    QString name = suggestedName;
    for (const QChar forbidden : u"\\/:*?\"<>|")
        name.replace(forbidden, u' ');
    name = name.trimmed() + u'.' + extension;
    const QString label = typeLabel.isEmpty() ? extension.toUpper() : typeLabel;
    QString path = saveDialog()(parent, name, label + u" (*."_s + extension + u')');
    if (path.isEmpty())
        return std::nullopt;
    if (!path.toLower().endsWith(u'.' + extension.toLower()))
        path += u'.' + extension;
    platform::io_files::write(path, bytes);
    openWithSystem(QUrl::fromLocalFile(path));
    return path;
}

void setSaveDialog(SaveDialog dialog)
{
    saveDialog() = std::move(dialog);
}

} // namespace prospecting
