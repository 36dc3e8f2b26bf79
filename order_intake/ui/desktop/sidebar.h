#pragma once

#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsDropShadowEffect;
class QPainter;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace order_intake {

// The brand mark drawn where there is no company logo, in the roles' brand colours.
void paintBrand(QPainter &painter, const QRectF &rect, const platform::ui::Roles &roles);

// One entry of the sidebar: its icon in a 56-wide box, and, while the sidebar
// is open, its label and its badge at the row's end; collapsed, the badge sits
// small over the icon. Its action gets the entry itself as the anchor.
class SideEntry : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int height = 46;
    static constexpr int iconBox = 56;

    SideEntry(const QString &icon, const QString &label, const QString &tip, QWidget *parent = nullptr);

    QString label() const { return text(); }
    QString icon() const { return m_icon; }
    int badge() const { return m_badge; }
    bool selected() const { return m_selected; }
    bool open() const { return m_open; }

    void setLook(const QString &icon, const QString &label, const QString &tip);
    void setBadge(int count);
    void setSelected(bool selected);
    // Open shows the label and the tip alone as tooltip; collapsed the tooltip
    // is "label: tip" so that the icon alone can be told.
    void setOpen(bool open);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateTip();

    QString m_icon;
    QString m_tip;
    int m_badge = 0;
    bool m_selected = false;
    bool m_open = false;
    bool m_hover = false;
};

// The dark sidebar of the desktop window: 76 wide, 248 while open (pinned, or
// with the pointer over it), the width change animated. The window builds
// its entries; the sidebar lays them out under its header (logo, title,
// company and pin button) with a gap before the bottom entries and the
// version line, scrolling when the window is too low.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int closedWidth = 76;
    static constexpr int openWidth = 248;

    explicit Sidebar(QWidget *parent = nullptr);

    // Entries at the top, then the bottom ones after the gap.
    SideEntry *addEntry(const QString &icon, const QString &label, const QString &tip, bool bottom = false);

    bool pinned() const { return m_pinned; }
    bool hovered() const { return m_hover; }
    bool isOpen() const { return m_pinned || m_hover; }
    void setPinned(bool pinned);
    // The company name under the title ("" for the default text), the logo
    // (none for the brand mark) and the version line.
    void setHeader(const QString &company, const std::optional<QByteArray> &logo, const QString &version);
    QAbstractButton *pinButton() const { return m_pin; }
    QString companyText() const;

Q_SIGNALS:
    void pinToggled();
    void hoverChanged(bool hover);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Header;
    class Footer;

    // Lays out for the open or collapsed form and animates to its width.
    void reform();

    bool m_pinned = false;
    bool m_hover = false;
    QScrollArea *m_scroll;
    QWidget *m_column;
    QVBoxLayout *m_top;
    QVBoxLayout *m_bottom;
    Header *m_header;
    Footer *m_footer;
    QAbstractButton *m_pin;
    QList<SideEntry *> m_entries;
    QVariantAnimation *m_width;
    QGraphicsDropShadowEffect *m_shadow; // on while open by hovering alone
};

} // namespace order_intake
