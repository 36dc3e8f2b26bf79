#include "platform/ui/text_style.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

QString nameOf(TextSize size)
{
    static const char16_t *const names[] = {u"", u"caption", u"small", u"body", u"label", u"title", u"headline", u"display",
                                            u"hero"};
    return QString::fromUtf16(names[int(size)]);
}

QString nameOf(TextWeight weight)
{
    static const char16_t *const names[] = {u"", u"semibold", u"bold", u"heavy"};
    return QString::fromUtf16(names[int(weight)]);
}

QString nameOf(Ink ink)
{
    static const char16_t *const names[] = {u"", u"muted", u"faint", u"accent", u"ok", u"check", u"error", u"onBrand"};
    return QString::fromUtf16(names[int(ink)]);
}

} // namespace

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setTextStyle(QWidget *widget, TextSize size, TextWeight weight)
{
    setStyleProperty(widget, "textSize", nameOf(size));
    setStyleProperty(widget, "textWeight", nameOf(weight));
}

void setInk(QWidget *widget, Ink ink) { setStyleProperty(widget, "ink", nameOf(ink)); }

} // namespace platform::ui
