#pragma once

#include "platform/ui/flow_layout.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLayout>
#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace order_intake {

// A page's column under its title bar: a button that closes the page, the
// title and, when given, a caption below it; the page adds its rows to column
// and its actions to bar.
struct TitledColumn
{
    QVBoxLayout *column;
    QHBoxLayout *bar;
    QLabel *caption; // none without a caption
};
TitledColumn titledColumn(QWidget *page, const QString &closeIcon, const QString &closeTip, const QString &title,
                          const QString &caption, const std::function<void()> &close);

using platform::ui::FlowLayout;

// One message of a conversation: a rounded box (radius 16) in the primary
// container colour for the user's messages, the highest surface container for
// the others, holding labels of selectable text and other widgets.
class ChatBubble : public QFrame
{
    Q_OBJECT

public:
    ChatBubble(bool mine, QWidget *parent = nullptr);

    bool mine() const { return m_mine; }
    // Adds a label of selectable, wrapped text (bold for a title).
    QLabel *addText(const QString &text, bool bold = false);
    void addWidget(QWidget *widget);
    // The width the content wants without wrapping.
    int idealWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_mine;
    QVBoxLayout *m_layout;
};

// A scrolling conversation: bubbles aligned right (the user's) or left, each
// at most a share of the list's width and at most a cap wide, and other rows
// (notes, chips, a progress row) at full width.
class ChatList : public QScrollArea
{
    Q_OBJECT

public:
    ChatList(double widthShare, int widthCap, QWidget *parent = nullptr);

    void addBubble(ChatBubble *bubble);
    void addRow(QWidget *row);
    // Removes and deletes every row.
    void clear();
    // Scrolls to the end after the next layout, animated when animations are on.
    void scrollToEnd(bool animated);
    int rowCount() const;

    // Sets the bubble's width for its content and the list's width.
    void fit(ChatBubble *bubble) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:

    double m_share;
    int m_cap;
    QVBoxLayout *m_rows;
};

// A Material icon drawn at paint time in a colour of the theme the widget is shown in.
class IconMark : public QWidget
{
    Q_OBJECT

public:
    using Colour = std::function<QColor(const QWidget *)>;
    IconMark(const QString &icon, int size, Colour colour, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    Colour m_colour;
};

// The filled send button of a conversation, its icon drawn in the colour on
// the primary colour of the theme it is shown in; tip is its tooltip and name.
class SendButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SendButton(const QString &tip, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {56, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// An indeterminate progress circle in the primary colour, turning while
// animations are on.
class ProgressCircle : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressCircle(int diameter, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace order_intake
