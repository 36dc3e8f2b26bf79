#pragma once

#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace platform::ui {

// A small rounded label: semi-bold small text in one colour on another, those
// of its kind (a status label) or the secondary container's.
class Pill : public QWidget
{
    Q_OBJECT

public:
    explicit Pill(const QString &text, QWidget *parent = nullptr);
    Pill(const QString &text, PillKind kind, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    std::optional<PillKind> kind() const { return m_kind; }
    void setKind(PillKind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Paints a pill of the text with its top-left corner at the point (for
    // list delegates); gives its size.
    static QSize paint(QPainter &painter, QPointF topLeft, const QString &text, const QColor &background,
                       const QColor &foreground, const QFont &base);
    static QSize measure(const QString &text, const QFont &base);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The colours to paint in: (background, text).
    std::pair<QColor, QColor> colours() const;

    QString m_text;
    std::optional<PillKind> m_kind;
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
