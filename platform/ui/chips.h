#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace platform::ui {

// A small rounded label: semi-bold small text in one colour on another.
class Pill : public QWidget
{
    Q_OBJECT

public:
    explicit Pill(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints a pill of the text with its top-left corner at the point (for
    // list delegates); gives its size.
    static QSize paint(QPainter &painter, QPointF topLeft, const QString &text, const QColor &background,
                       const QColor &foreground, const QFont &base);
    static QSize measure(const QString &text, const QFont &base);

protected:
    // The colours to paint in; the theme's secondary container by default.
    virtual std::pair<QColor, QColor> colours() const;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A selectable chip with a label (a filter or a choice): outlined, filled with
// the secondary container and a check mark when checked.
class Chip : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Chip(const QString &text, QWidget *parent = nullptr);

    // Whether a checked chip shows its check mark (by default it does).
    void setCheckMark(bool shown);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool checkMarkShown() const { return m_checkMark && isChecked(); }

    bool m_checkMark = true;
};

} // namespace platform::ui
