#pragma once

#include "prospecting/data/records.h"

#include <QWidget>

namespace prospecting {

// A business's status as a round badge in the colours of the theme it is shown
// in: the status icon in the status colour inside a ring of that colour on the
// page background, with a soft shadow, and an amber dot on its top-right edge
// for a new business.
class StatusBadge : public QWidget
{
public:
    static constexpr int diameter = 26;

    StatusBadge(LeadStatus status, bool isNew, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The badge's circle within the widget; the dot and the shadow lie around it.
    static QRectF circle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The shadow in the theme's colour.
    void restyle();

    LeadStatus m_status;
    bool m_new;
};

} // namespace prospecting
