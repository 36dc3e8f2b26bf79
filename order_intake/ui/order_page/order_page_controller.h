#pragma once

#include "order_intake/engine/item.h"
#include "order_intake/engine/row.h"
#include "order_intake/mail/model.h"
#include "order_intake/models/order_rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace order_intake {

class AppState;
struct Order;

// The words a row's how takes from the clerk, Greek in every language: the
// statistics of sent orders count a row as corrected by them.
inline const QString chosenByHand = QStringLiteral("χειροκίνητα");
inline const QString corrected = QStringLiteral("διόρθωση");

// How the row editor closed with a result: the row as edited, to keep and
// learn, or to remove.
struct RowEdit
{
    enum class Result { learn, remove };
    Result result = Result::learn;
    Row row;
};

// What the clerk chose for a red mail line.
enum class LineChoice { pickItem, notItem };

// The screen side of the order page: its dialogs and pickers, and the hooks of
// whatever shows the page. The page's widget answers with its dialogs.
class OrderPageUi
{
public:
    virtual ~OrderPageUi() = default;

    // A text typed into one field, or none when cancelled.
    virtual QCoro::Task<std::optional<QString>> ask(QString title, QString label, QString text) = 0;
    virtual QCoro::Task<> info(QString title, QString text) = 0;
    // A catalogue item searched from the query (the desk item dialog on the
    // desk, the item picker page elsewhere); none when closed.
    virtual QCoro::Task<ItemPtr> chooseItem(QString query) = 0;
    // The row editor over a copy of the row; none when closed without a result.
    virtual QCoro::Task<std::optional<RowEdit>> editRow(Row row) = 0;
    virtual QCoro::Task<std::optional<LineChoice>> chooseForLine(QString line) = 0;
    // Product lines typed for a transferred order; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> writeProducts() = 0;
    virtual QCoro::Task<bool> confirmDeleteScan() = 0;
    // A transient message whose action undoes what it tells.
    virtual void offerUndo(QString text, std::function<void()> undo) = 0;
    // Runs work that nobody awaits; its failure is shown.
    virtual void run(QCoro::Task<> task) = 0;
    // A short note for the status bar of the window that embeds the page.
    virtual void showStatus(QString text) = 0;
    virtual void closePage() = 0;
};

// The state of the order page and every operation on the order's rows. It
// obtains the order (the one given, else by reading the item), keeps it the
// state's open order while it lives, holds the selected row by its identity,
// lists the red mail lines, and teaches the core each correction. Operations
// that ask the clerk go through the page's OrderPageUi; their failures reach
// the caller. The state and the UI outlive the controller.
class OrderPageController : public QObject
{
    Q_OBJECT

public:
    // desk: the page is embedded in the desktop window (dialogs instead of
    // pages and sheets; an added row is selected).
    OrderPageController(AppState &state, OrderPageUi &ui, MailHeader mail, std::shared_ptr<Order> order, bool desk,
                        QObject *parent = nullptr);
    // Releases the order: it stops being the state's open order.
    ~OrderPageController() override;

    AppState &state() const { return m_state; }
    const MailHeader &mail() const { return m_mail; }
    bool desk() const { return m_desk; }
    // An order transferred from the prospecting application.
    bool suiteOrder() const;
    // None until the order is read.
    const std::shared_ptr<Order> &order() const { return m_order; }
    // Why the item could not be read; stays until the page closes.
    const std::optional<QString> &readError() const { return m_readError; }
    // The rows of the order for the views.
    OrderRowsModel &rows() { return m_rows; }

    // The position of the selected row while it is one of the order's rows.
    std::optional<int> selected() const;
    // selected(); without one, asks the clerk to pick a row first.
    std::optional<int> selectedOrHint();
    void pick(int row);

    // Mail lines that look like items but gave no row and are not marked as
    // not items: trimmed, in mail order, repeats included.
    const QStringList &missLines() const { return m_missLines; }
    // "1 γραμμή του email (κόκκινη) …" or "{0} γραμμές …", translated.
    static QString missText(qsizetype count);
    // The active item like the row's inactive one; none for an active or unknown item.
    ItemPtr alternativeFor(int row) const;

    // The operations on the rows; each gives up quietly without what it needs
    // (a selected row, an answer, a catalogue).
    QCoro::Task<> edit(int row);
    // Another item for the row, else for the selected one.
    QCoro::Task<> changeItem(std::optional<int> row = std::nullopt);
    // The selected row's quantity in the unit ("ΤΕΜ" or "ΚΙΒ"), else in its own.
    QCoro::Task<> changeQty(std::optional<QString> unit = std::nullopt);
    void toggleUnit();
    // The selected row is right: sure, learned, and the next row to check is selected.
    void confirm();
    QCoro::Task<> setPerBox();
    void deleteRow();
    // A row of a catalogue item, quantity 1 in pieces.
    QCoro::Task<> addRow();
    // The clerk's choice for a red line: an item for it, or not an item (with undo).
    QCoro::Task<> missTap(QString line);
    QCoro::Task<> addFromLine(QString line);
    QCoro::Task<> takeAlternative(int row);
    QCoro::Task<> addWrittenProducts();
    // Deletes the stored item after the clerk confirms, and closes the page.
    QCoro::Task<> deleteScan();
    // The order number as typed; stored trimmed.
    void setOrderNo(const QString &text);

Q_SIGNALS:
    // The order, its rows, the selection or the red lines changed.
    void changed();

private:
    QCoro::Task<> load();
    void take(std::shared_ptr<Order> order);
    // The order is this page's and the state's open one.
    bool holdsOpenOrder() const;
    std::optional<int> indexOf(const RowKey &key) const;
    void select(std::optional<RowKey> key);
    // Refills the row's totals and tells the views and the state.
    void rowChanged(int row);
    void appendRow(Row row);
    QCoro::Task<> loadNotItems();
    QCoro::Task<> unmarkNotItem(QString line);
    void findMissLines();

    AppState &m_state;
    QPointer<AppState> m_stateAlive;
    OrderPageUi &m_ui;
    MailHeader m_mail;
    bool m_desk;
    std::shared_ptr<Order> m_order;
    std::optional<QString> m_readError;
    OrderRowsModel m_rows;
    std::optional<RowKey> m_selected;
    QSet<QString> m_notItems; // norm of the texts marked as not items
    bool m_notItemsRead = false;
    quint64 m_notItemLoads = 0;
    QStringList m_missLines;
};

} // namespace order_intake
