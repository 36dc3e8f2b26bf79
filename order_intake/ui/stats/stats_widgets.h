#pragma once

#include "order_intake/ui/stats/stats_figures.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>

class QHBoxLayout;
class QLayout;
class QScrollArea;
class QLabel;
class QVBoxLayout;

// Pieces the statistics screens share, drawn from the theme's tokens.
namespace order_intake {

// A card: a rounded panel with a bold title (none when empty) and a column of rows.
struct Card
{
    QFrame *frame;
    QVBoxLayout *rows;
    QHBoxLayout *heading; // the title, then room for badges; shown only with a title
};
Card card(const QString &title, const QString &objectName);

// A page's body while its data loads: a centred progress circle, and below it
// a scrolling column (hidden) that the page fills and shows once loaded.
struct LoadingBody
{
    QWidget *loading;
    QScrollArea *body;
    QVBoxLayout *column;
};
LoadingBody loadingBody(QVBoxLayout *pageColumn, int spacing);

// A label of bold text, and one of small grey text.
QLabel *boldText(const QString &text);
QLabel *captionText(const QString &text);

// Removes and deletes every item of the layout, with the widgets and layouts it holds.
void clearLayout(QLayout *layout);

// A figure tile: small label, large value, optional line below.
class FigureTile : public QFrame
{
    Q_OBJECT

public:
    explicit FigureTile(QWidget *parent = nullptr);

    void setTile(const StatsTile &tile);
    QString value() const;
    QString below() const;

private:
    QLabel *m_label;
    QLabel *m_value;
    QLabel *m_below;
};

// A ranked row: the label cut with an ellipsis, the value in bold, and below
// them a thin bar filled to the row's share. Clickable when it opens a customer.
class RankBar : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RankBar(QWidget *parent = nullptr);

    void setRow(const RankRow &row);
    const RankRow &row() const { return m_row; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RankRow m_row;
};

// A ranked list's card: up to ten bars, "—" when empty. Rows are kept and
// refilled when the list changes.
class RankCard : public QFrame
{
    Q_OBJECT

public:
    explicit RankCard(QWidget *parent = nullptr);

    void setList(const RankList &list);
    QList<RankBar *> shownRows() const;

Q_SIGNALS:
    void customerChosen(const QString &name);

private:
    QLabel *m_title;
    QLabel *m_empty;
    QList<RankBar *> m_rows;
};

// A row of a card that reacts to a tap (a late customer, an order).
class TapRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TapRow(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace order_intake
