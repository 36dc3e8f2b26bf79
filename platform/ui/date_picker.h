#pragma once

#include <QCalendarWidget>
#include <QDate>

namespace platform::ui {

// The kit's calendar: Greek in every language, weeks from Monday without
// week numbers, the dates of a range (those beside it dimmed), in the colours
// of the theme it is shown in (weekends like other days, arrows as icons).
class DatePicker : public QCalendarWidget
{
    Q_OBJECT

public:
    DatePicker(QDate first, QDate last, QDate selected, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
};

} // namespace platform::ui
