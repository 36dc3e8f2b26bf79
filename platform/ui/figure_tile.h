#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

namespace platform::ui {

// A figure tile: the icon on a square tinted with the accent colour, then the
// value (bold) over its label (one line, elided). The tip, when given, is the
// tooltip of the whole card.
class KpiCard : public QFrame
{
    Q_OBJECT

public:
    KpiCard(const QString &icon, const QString &value, const QString &label, const QColor &color,
            const QString &tip = {}, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QString label() const { return m_label; }
    void setValue(const QString &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_value;
    QString m_label;
    QColor m_color;
};

} // namespace platform::ui
