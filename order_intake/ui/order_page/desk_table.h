#pragma once

#include "platform/ui/theme.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QTableView>

#include <optional>

namespace order_intake {

class OrderPageController;

// One column of the desk's lines table: a fixed width, or 0 and the share
// (flex) of the free width it takes when the table fits.
struct DeskColumn
{
    int fixed = 0;
    int flex = 0;
    QString title; // Greek
    bool right = false;
};

// The columns of the lines table; the mail text column only when asked for
// (while the mail pane is hidden).
QList<DeskColumn> deskColumns(bool mailColumn);

// The natural width of a stretching column whose widest text (title or cell)
// is that wide: kept within 80..1200, plus the cell's padding.
int naturalWidth(int widestText);

// Column widths at the width available to the table. When the natural widths
// (fixed widths and those given for the stretching columns) fit, the table
// fills the width: fixed columns keep theirs and the stretching ones share the
// rest by flex. Otherwise every column keeps its natural width and the table
// scrolls sideways.
struct ColumnFit
{
    QList<int> widths;
    bool scroll = false;
};
ColumnFit fitColumns(const QList<DeskColumn> &columns, const QList<int> &naturals, int available);

// The rows of the page's order in the desk's columns: the texts shown, the
// weight of each cell, whether a row needs a check and its item is inactive.
class DeskRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { codeColumn, nameColumn, piecesColumn, boxesColumn, perBoxColumn, scoreColumn, mailColumn };
    enum Role {
        weightRole = Qt::UserRole + 1, // QFont::Weight of the cell's text
        scoreRole,                     // the row's score (int)
        alternativeRole,               // inactive item: the active one's name, "" when none; else invalid
    };

    DeskRowsModel(OrderPageController &page, QObject *parent = nullptr);

    // With the mail text column (the pane hidden).
    void setMailColumn(bool shown);
    const QList<DeskColumn> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The alternative role of the row's name cell, found at its first use and
    // kept until the row or the catalogue changes.
    QVariant alternative(int row) const;
    void forgetAlternatives(int first, int last);

    OrderPageController &m_page;
    QList<DeskColumn> m_columns;
    mutable QList<std::optional<QVariant>> m_alternatives; // by row
};

// The desk's lines table. It shows the page's selected row and reports what
// the clerk does: a click picks a row, a double click picks it and asks for
// its column's change, and its keys (Delete, arrows, Enter) while it has the
// focus; other keys go on to the widgets around it. Columns fit or scroll as
// fitColumns says, on every change and resize.
class DeskTable : public QTableView
{
    Q_OBJECT

public:
    explicit DeskTable(DeskRowsModel *model, QWidget *parent = nullptr);

    DeskRowsModel *rowsModel() const { return m_model; }
    std::optional<int> selectedRow() const { return m_selected; }
    void setSelectedRow(std::optional<int> row);
    const ColumnFit &fit() const { return m_fit; }
    // The theme of the paint under way.
    const platform::ui::Theme &paintTheme() const { return m_theme; }
    // Computes the columns' natural widths and fits them to the width.
    void fitColumns();

Q_SIGNALS:
    void picked(int row);
    void cellDoubleClicked(int row, int column);
    void deleteRequested();
    void changeItemRequested();
    void alternativeRequested(int row);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Fits the known natural widths to the width.
    void refit();
    // The natural widths of the stretching columns (0 for fixed ones); keeps the advances measured.
    QList<int> naturals();

    DeskRowsModel *m_model;
    std::optional<int> m_selected;
    QList<int> m_naturals;
    ColumnFit m_fit;
    QHash<QString, int> m_advances; // of the texts measured for the natural widths, in the table's font
    platform::ui::Theme m_theme;
};

} // namespace order_intake
