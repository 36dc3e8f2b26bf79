#include "platform/ui/tooltips.h"

#include "platform/ui/durations.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

constexpr const char *waitProperty = "tessaroTipWaitMs";

// Holds a tooltip back for the part of its wait beyond the style's.
class LongerWait : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || event->type() != QEvent::ToolTip)
            return false;
        const auto extra = std::chrono::milliseconds(widget->property(waitProperty).toLongLong()) - tipWait;
        if (extra <= std::chrono::milliseconds::zero())
            return false;
        const QPoint at = static_cast<QHelpEvent *>(event)->globalPos();
        QTimer::singleShot(Durations::of(extra), widget, [widget = QPointer<QWidget>(widget), at] {
            if (widget && widget->underMouse())
                QToolTip::showText(at, widget->toolTip(), widget, {}, int(Durations::of(tipShown).count()));
        });
        return true;
    }
};

} // namespace

QWidget *setTip(QWidget *widget, const QString &text, std::chrono::milliseconds wait)
{
    widget->setToolTip(text);
    widget->setToolTipDuration(int(Durations::of(tipShown).count()));
    widget->setProperty(waitProperty, qlonglong(wait.count()));
    if (wait > tipWait && !widget->findChild<QObject *>(u"tessaroLongerTipWait"_s, Qt::FindDirectChildrenOnly)) {
        auto *filter = new LongerWait(widget);
        filter->setObjectName(u"tessaroLongerTipWait"_s);
        widget->installEventFilter(filter);
    }
    return widget;
}

QString fullTextTip(const QString &text) { return text.trimmed().size() >= 10 ? text : QString(); }

QWidget *fullText(const QString &text, QWidget *child)
{
    const QString tip = fullTextTip(text);
    if (tip.isEmpty())
        return child;
    return setTip(child, tip, std::chrono::milliseconds(600));
}

} // namespace platform::ui
