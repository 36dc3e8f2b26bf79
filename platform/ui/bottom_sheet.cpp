#include "platform/ui/bottom_sheet.h"

#include "platform/ui/icons.h"
#include "platform/ui/overlay.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

class SheetRow : public QAbstractButton
{
public:
    explicit SheetRow(SheetEntry entry)
        : m_entry(std::move(entry))
    {
        setObjectName(u"sheet-"_s + m_entry.key);
        setText(m_entry.title);
        setEnabled(m_entry.selectable);
        setFocusPolicy(m_entry.selectable ? Qt::StrongFocus : Qt::NoFocus);
        setCursor(m_entry.selectable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int lines = m_entry.subtitle.isEmpty() ? 1 : 2;
        return {360, std::max(56, 24 + lines * metrics.height() + (lines - 1) * 2)};
    }

    bool hasHeightForWidth() const override { return !m_entry.selectable; }
    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(font());
        return 24 + metrics.boundingRect(QRect(0, 0, width - 88, 10000), Qt::TextWordWrap, m_entry.title).height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme theme = themeOf(this);
        const Scheme &s = theme.scheme;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_entry.selectable && (underMouse() || hasFocus()))
            painter.fillRect(rect(), withAlpha(s.onSurface, hasFocus() ? 0.10 : 0.06));
        const QColor ink = m_entry.selectable ? s.onSurface : s.onSurfaceVariant;
        paintIcon(painter, QRectF(24, (height() - 24) / 2.0, 24, 24), m_entry.icon, s.onSurfaceVariant);
        const QRect textBox = rect().adjusted(72, 12, -16, -12);
        painter.setPen(ink);
        if (m_entry.subtitle.isEmpty()) {
            painter.drawText(textBox, Qt::AlignVCenter | Qt::TextWordWrap, m_entry.title);
            return;
        }
        const QFontMetrics metrics(font());
        painter.drawText(textBox.adjusted(0, 0, 0, -textBox.height() / 2), Qt::AlignBottom | Qt::AlignLeft,
                         metrics.elidedText(m_entry.title, Qt::ElideRight, textBox.width()));
        QFont small = font();
        small.setPixelSize(std::max(10, font().pixelSize() - 1));
        painter.setFont(small);
        painter.setPen(s.onSurfaceVariant);
        painter.drawText(textBox.adjusted(0, textBox.height() / 2 + 2, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                         QFontMetrics(small).elidedText(m_entry.subtitle, Qt::ElideRight, textBox.width()));
    }

private:
    SheetEntry m_entry;
};

} // namespace

QCoro::Task<std::optional<QString>> chooseFromSheet(QWidget *context, QList<SheetEntry> entries)
{
    const QPointer<QWidget> guard(context);
    auto *sheet = new Overlay(context, Overlay::Placement::bottom, true);
    sheet->setObjectName(u"bottomSheet"_s);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 16);
    layout->setSpacing(0);
    auto *handle = new QWidget;
    handle->setFixedSize(32, 4);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(
        themeOf(context).scheme.onSurfaceVariant.name()));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    bool focused = false;
    for (int i = 0; i < entries.size(); ++i) {
        auto *row = new SheetRow(entries.at(i));
        QObject::connect(row, &QAbstractButton::clicked, sheet, [sheet, i] { sheet->done(QDialog::Accepted + 1 + i); });
        layout->addWidget(row);
        if (!focused && entries.at(i).selectable) {
            row->setFocus();
            focused = true;
        }
    }
    sheet->setContent(content);
    const int result = co_await sheet->run();
    if (guard)
        sheet->deleteLater();
    const int index = result - QDialog::Accepted - 1;
    if (index < 0 || index >= entries.size())
        co_return std::nullopt;
    co_return entries.at(index).key;
}

} // namespace platform::ui
