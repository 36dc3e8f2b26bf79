#pragma once

#include "order_intake/mail/model.h"
#include "order_intake/ui/order_page/order_page.h"
#include "platform/ui/screen_context.h"
#include "platform/ui/fab.h"
#include "platform/ui/figure_tile.h"

#include <QAbstractButton>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

namespace order_intake {

class HomeController;
using platform::ui::KpiCard;

// An entry of the tablet's rail or the phone's bottom bar: the icon over its
// label, highlighted when on, with a count badge over the icon's corner.
class NavEntry : public QAbstractButton
{
    Q_OBJECT

public:
    // The tooltip is the tip, else the help text of the label as shown, else the label.
    NavEntry(const QString &icon, const QString &label, bool on = false, const QString &tip = {},
             bool light = false, QWidget *parent = nullptr);

    int badge() const { return m_badge; }
    void setBadge(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_on;
    bool m_light; // drawn on a dark band
    int m_badge = 0;
};

// The listed items of the touch home screens; a tap opens an item, a long
// press on a scan asks to delete it. With columns, the items go two a row in
// list order.
class HomeMailList : public QListView
{
    Q_OBJECT

public:
    HomeMailList(HomeController &controller, platform::ui::ScreenContext &screen, bool markSelected,
                 QWidget *parent = nullptr);

    // Two columns from this width of the list.
    void setTwoColumns(bool two);
    bool twoColumns() const { return m_two; }
    // The logo drawn faint behind the rows; none for no logo.
    void setWatermark(const std::optional<QByteArray> &logo);
    bool hasWatermark() const { return !m_watermark.isNull(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void longPress(const QModelIndex &index);
    void placeGrid();

    HomeController &m_controller;
    platform::ui::ScreenContext &m_screen;
    QTimer m_hold;
    QPersistentModelIndex m_pressed;
    bool m_held = false; // the press lasted into a long press
    QImage m_watermark;
    std::optional<QByteArray> m_watermarkBytes; // what m_watermark was made from
    bool m_two = false;
};

// The home screen from a width of 900: the rail, then the heading with the
// search and refresh, the four figures, and the list card beside the open order.
class TabletHome : public QWidget
{
    Q_OBJECT

public:
    TabletHome(HomeController &controller, platform::ui::ScreenContext &screen, QWidget *parent = nullptr);
    ~TabletHome() override;

    NavEntry *ordersEntry() const { return m_ordersEntry; }
    HomeMailList *list() const { return m_list; }
    QList<KpiCard *> figures() const { return m_figures; }
    // The order open beside the list; none while none is chosen.
    OrderPage *orderPage() const { return m_page; }
    QWidget *placeholder() const { return m_placeholder; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void sync();
    void showDetail();
    // The colours taken from the theme when it is given or changed.
    void restyle();

    HomeController &m_controller;
    platform::ui::ScreenContext &m_screen;
    NavEntry *m_ordersEntry;
    QLabel *m_subtitle;
    QWidget *m_refresh;
    QList<KpiCard *> m_figures;
    QWidget *m_banners;
    QProgressBar *m_progress;
    HomeMailList *m_list;
    QVBoxLayout *m_detail;
    QWidget *m_placeholder;
    QLabel *m_placeholderMark;
    QPointer<OrderPage> m_page;
    bool m_opening = false;
};

// The home screen below 900 wide: the header with the figures, the search,
// the banners, the chips and the list in one or two columns, and the bottom
// bar with the new-order button in its middle.
class PhoneHome : public QWidget
{
    Q_OBJECT

public:
    static constexpr int twoColumnsFrom = 600;

    PhoneHome(HomeController &controller, platform::ui::ScreenContext &screen, QWidget *parent = nullptr);

    HomeMailList *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    QAbstractButton *newOrderButton() const { return m_fab; }
    QList<QLabel *> figureValues() const { return m_values; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();

    HomeController &m_controller;
    platform::ui::ScreenContext &m_screen;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_refresh;
    QList<QLabel *> m_values;
    QWidget *m_banners;
    QProgressBar *m_progress;
    QLabel *m_empty;
    HomeMailList *m_list;
    QWidget *m_bar;
    platform::ui::Fab *m_fab;
};

} // namespace order_intake
