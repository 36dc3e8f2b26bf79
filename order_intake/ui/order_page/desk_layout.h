#pragma once

#include "platform/ui/screen_context.h"
#include "platform/ui/chips.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace platform::ui {
class Chip;
class IconButton;
} // namespace platform::ui

namespace order_intake {

class DeskRowsModel;
class DeskTable;
class EmailPane;
class MailLinesModel;
class OrderPageController;
using platform::ui::Pill;

// What the desk takes from the order header and the sending flows. What is
// left empty falls back: the customer shows in a read-only box, the delivery
// chip and the history button are left out, a send action without its
// operation stays disabled, and the page is never busy.
struct DeskParts
{
    QWidget *customerField = nullptr;
    QWidget *deliveryChip = nullptr;
    QWidget *historyButton = nullptr;
    // The note left by choosing a customer; empty for none.
    std::function<QString()> customerHint;
    // A send, export or Pylon transfer runs.
    std::function<bool()> busy;
    std::function<void()> sendOffice;
    std::function<void()> exportOrder;
    // Pylon, or what it lacks when it is not set up.
    std::function<void()> sendPylon;
    // The dialog with the text read from the mail.
    std::function<void()> showText;
};

// The order page on the desktop: the order card (heading, customer and order
// number, the lines table, notes and red-line banner, the row toolbar and the
// send actions) and, while the setting asks for it, the mail pane beside it
// behind a splitter. Narrower than its minimum it scrolls sideways.
class DeskLayout : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minCardWidth = 640;
    static constexpr int splitterWidth = 14;
    static constexpr int startPaneWidth = 360;
    static constexpr int minPaneWidth = 260;
    static constexpr int maxPaneWidth = 700;

    // The controller and the screen of the page that shows the desk.
    DeskLayout(OrderPageController &controller, platform::ui::ScreenContext &screen, DeskParts parts,
               QWidget *parent = nullptr);
    ~DeskLayout() override;

    DeskTable *table() const { return m_table; }
    EmailPane *pane() const { return m_pane; }
    MailLinesModel *mailLines() const { return m_lines; }
    int paneWidth() const { return m_paneWidth; }
    // The width below which the desk scrolls sideways.
    int minimumContentWidth() const;
    // Shows the order, the customer's hint and whether a send runs, as they are now.
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *heading();
    QWidget *customerRow();
    QWidget *orderNoRow();
    QWidget *toolbar();
    QWidget *sendActions();
    QPushButton *toolButton(const QString &icon, const QString &label, const QString &tip);
    void showMore(QPushButton *button);
    void dragSplitter(int dx);
    void togglePane(bool shown);
    void doubleClicked(int row, int column);
    void linePicked(int line);
    bool canSend() const;

    OrderPageController &m_controller;
    platform::ui::ScreenContext &m_screen;
    DeskParts m_parts;
    int m_paneWidth = startPaneWidth;
    bool m_orderNoTouched = false;
    std::optional<bool> m_customerKnown; // what the status icon shows

    QScrollArea *m_scroll;
    QWidget *m_content;
    QLabel *m_title;
    QLabel *m_subtitle;
    Pill *m_sure;
    Pill *m_check;
    QLabel *m_customerStatus;
    QLineEdit *m_customerBox = nullptr;
    QLineEdit *m_orderNo;
    platform::ui::Chip *m_paneChip;
    QLabel *m_notes;
    QWidget *m_banner;
    QLabel *m_bannerText;
    DeskRowsModel *m_rows;
    DeskTable *m_table;
    QPushButton *m_pylon;
    QPushButton *m_export;
    QWidget *m_splitter;
    MailLinesModel *m_lines;
    EmailPane *m_pane;
};

} // namespace order_intake
