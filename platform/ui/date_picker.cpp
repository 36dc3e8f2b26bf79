#include "platform/ui/date_picker.h"

#include "platform/ui/icons.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QTextCharFormat>
#include <QToolButton>

namespace platform::ui {

DatePicker::DatePicker(QDate first, QDate last, QDate selected, QWidget *parent)
    : QCalendarWidget(parent)
{
    setLocale(QLocale(QLocale::Greek, QLocale::Greece));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setDateRange(first, last);
    setSelectedDate(selected);
    setMinimumSize(280, 260);
    restyle();
}

void DatePicker::changeEvent(QEvent *event)
{
    QCalendarWidget::changeEvent(event);
    // The theme arrives with the dialog the calendar is placed in, and with every switch.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange)
        restyle();
}

// The style sheet paints the month bar and the dates out of range; the
// formats and icons here are what it cannot reach.
void DatePicker::restyle()
{
    const Scheme s = themeOf(this).scheme;
    QTextCharFormat days;
    days.setForeground(s.onSurface);
    setWeekdayTextFormat(Qt::Saturday, days);
    setWeekdayTextFormat(Qt::Sunday, days);
    QTextCharFormat names;
    names.setForeground(s.onSurfaceVariant);
    names.setBackground(s.surfaceContainerHigh);
    setHeaderTextFormat(names);
    // Dates out of range can be seen beside the first and the last month.
    QTextCharFormat outOfRange;
    outOfRange.setForeground(s.outlineVariant);
    constexpr int shownAround = 42;
    for (int day = 1; day <= shownAround; ++day) {
        setDateTextFormat(minimumDate().addDays(-day), outOfRange);
        setDateTextFormat(maximumDate().addDays(day), outOfRange);
    }
    const std::pair<const char16_t *, const char16_t *> arrows[] = {{u"qt_calendar_prevmonth", u"chevron_left"},
                                                                    {u"qt_calendar_nextmonth", u"chevron_right"}};
    for (const auto &[name, glyph] : arrows) {
        if (auto *button = findChild<QToolButton *>(QString::fromUtf16(name)))
            button->setIcon(icon(QString::fromUtf16(glyph), 22, s.onSurface));
    }
}

} // namespace platform::ui
