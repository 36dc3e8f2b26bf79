#include "platform/ui/bottom_sheet.h"

#include "platform/ui/list_entry.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace platform::ui {

Overlay *bottomSheet(QWidget *context, QWidget *content)
{
    auto *sheet = new Overlay(context, Overlay::Placement::bottom, true);
    sheet->setObjectName(u"bottomSheet"_s);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    auto *handle = new QWidget;
    handle->setFixedSize(32, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(
        themeOf(context).scheme.onSurfaceVariant.name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addWidget(content, 1);
    sheet->setContent(box);
    return sheet;
}

QCoro::Task<std::optional<QString>> chooseFromSheet(QWidget *context, QList<SheetEntry> entries)
{
    const QPointer<QWidget> guard(context);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    Overlay *sheet = bottomSheet(context, content);
    bool focused = false;
    for (int i = 0; i < entries.size(); ++i) {
        const SheetEntry &entry = entries.at(i);
        auto *row = new ListEntry(entry.icon, entry.title, entry.subtitle, entry.selectable);
        row->setObjectName(u"sheet-"_s + entry.key);
        QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, i] { sheet->done(QDialog::Accepted + 1 + i); });
        layout->addWidget(row);
        if (!focused && entries.at(i).selectable) {
            row->setFocus();
            focused = true;
        }
    }
    const int result = co_await sheet->run();
    if (guard)
        sheet->deleteLater();
    const int index = result - QDialog::Accepted - 1;
    if (index < 0 || index >= entries.size())
        co_return std::nullopt;
    co_return entries.at(index).key;
}

} // namespace platform::ui
