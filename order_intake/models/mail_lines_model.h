#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace order_intake {

struct Order;

// What became of a mail line: it gave rows that are all sure, rows of which
// one needs a check, no row though it looks like an item, or none of these.
enum class LineState { found, check, missing, plain };

// The text lines of an order's mail, each with its state and the rows it gave,
// for the mail pane and sheet.
class MailLinesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        stateRole = Qt::UserRole + 1, // LineState as int
        outlinedRole,                 // the selected row came from the line
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The order's lines coloured by its rows; missing holds the trimmed lines
    // that look like items and gave no row. Unchanged rows and lines cost a
    // comparison only.
    void setOrder(const Order *order, const QStringList &missing);
    // The position of the row selected in the table, or none.
    void setSelectedRow(std::optional<int> row);

    LineState state(int line) const { return m_lines.at(line).state; }
    // The first row the line gave, in row order; none for a line without rows.
    std::optional<int> firstRow(int line) const;

private:
    struct Line
    {
        QString text;
        LineState state = LineState::plain;
        QList<int> rows;
    };
    // What the states were computed from.
    struct Source
    {
        QStringList lines;
        QList<std::pair<QString, int>> rows; // source text and score
        QStringList missing;
        bool operator==(const Source &) const = default;
    };

    QList<Line> m_lines;
    Source m_source;
    std::optional<int> m_selected;
};

} // namespace order_intake
