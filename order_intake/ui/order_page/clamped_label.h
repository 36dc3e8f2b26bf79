#pragma once

#include <QLabel>
#include <QStringList>

namespace order_intake {

// A label of at most so many lines, the last cut with an ellipsis.
class ClampedLabel : public QLabel
{
    Q_OBJECT

public:
    ClampedLabel(const QString &text, int lines, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines of the text at the width, at most m_lines.
    QStringList clamped(int width) const;

    int m_lines;
};

} // namespace order_intake
