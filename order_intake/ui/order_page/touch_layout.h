#pragma once

#include "platform/ui/chips.h"
#include "platform/ui/text_style.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace order_intake {

class EmailPane;
class MailLinesModel;
class OrderPage;
class OrderPageController;
using platform::ui::Pill;

// A tappable tile: a leading icon, a title over a subtitle and a trailing
// icon (none for an empty name), on a rounded fill.
class TouchTile : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TouchTile(const QString &trailingIcon, QWidget *parent = nullptr);

    QLabel *leading() const { return m_leading; }
    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    void setFill(const QColor &fill);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    QLabel *m_leading;
    QLabel *m_title;
    QLabel *m_subtitle;
    QColor m_fill;
};

// The order page on a touch screen, the open order's rows as cards, edited in
// the row editor one at a time. The tablet layout (the page embedded beside
// the home screen's list) is the order card with its heading, customer tile,
// delivery and history chips, notes, red-line tile, cards and action bar, and
// the mail pane beside it while the setting asks for it. The phone layout is
// a full page: a title bar, a scrolling body and a bottom action bar.
class TouchLayout : public QWidget
{
    Q_OBJECT

public:
    static constexpr int paneWidth = 320;
    static constexpr int buttonHeight = 52;
    // The mail pane shows beside a card at least this wide.
    static constexpr int minCardWidth = 440;

    explicit TouchLayout(OrderPage &page, QWidget *parent = nullptr);

    bool tablet() const { return m_tablet; }
    // The row cards, in row order.
    QWidget *cards() const { return m_cards; }
    EmailPane *pane() const { return m_pane; }
    // Shows the order and whether a send runs, as they are now.
    void sync();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placePane();
    // The title over the subtitle, the title in the size.
    QVBoxLayout *titles(platform::ui::TextSize size);
    // The heading's icon actions: the assistant, typing products (tablet), the mail, deleting a scan.
    void addHeadingActions(QHBoxLayout *row);
    QWidget *tabletHeading();
    QWidget *phoneTitleBar();
    QWidget *headerChips();
    QWidget *actionBar();
    // An icon button of the heading or title bar.
    QAbstractButton *headingAction(const QString &name, const QString &icon, const QString &tip);
    // "Προσθήκη είδους" (phone) or "Είδος" (tablet): adds a row.
    QPushButton *addRowButton(const QString &text);
    QPushButton *barButton(const QString &name, const QString &icon, const QString &text, const QString &tip);
    void fillCards();
    void linePicked(int line);
    void restyle();

    OrderPage &m_page;
    OrderPageController &m_controller;
    bool m_tablet;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    Pill *m_sure = nullptr;
    Pill *m_check = nullptr;
    QLabel *m_count = nullptr;
    QAbstractButton *m_writeProducts = nullptr;
    TouchTile *m_customer = nullptr;
    QLabel *m_notes = nullptr;
    TouchTile *m_missing = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardsLayout = nullptr;
    QLabel *m_noRows = nullptr;
    QList<QPushButton *> m_sendActions;
    MailLinesModel *m_lines = nullptr;
    EmailPane *m_pane = nullptr;
};

} // namespace order_intake
