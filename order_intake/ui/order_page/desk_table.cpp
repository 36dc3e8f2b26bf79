#include "order_intake/ui/order_page/desk_table.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/order_page/line_colours.h"
#include "order_intake/ui/order_page/order_page_controller.h"
#include "platform/ui/theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int cellPad = 8;
constexpr int dotSize = 8;
const QString boxUnit = u"ΚΙΒ"_s;
const QString pieceUnit = u"ΤΕΜ"_s;

QString inactiveText() { return order_intake::tr(u"ανενεργό"_s); }

QFont linkFont(QFont font)
{
    font.setPixelSize(13); // 12.5 rounds up to whole pixels
    font.setWeight(QFont::DemiBold);
    return font;
}

// Where a name cell of an inactive item puts its parts: the name, the red
// mark and, when there is an active item like it, the link to it.
struct InactiveParts
{
    QRect name;
    QRect pill;
    QRect link;
};

InactiveParts inactiveParts(const QRect &cell, const QFont &font, const QString &name, const QString &link)
{
    const QRect inner = cell.adjusted(cellPad, 0, -cellPad, 0);
    const QSize pill = platform::ui::Pill::measure(inactiveText(), font);
    const int linkWidth = link.isEmpty() ? 0 : QFontMetrics(linkFont(font)).horizontalAdvance(link) + 6;
    const int nameWidth = std::clamp(QFontMetrics(font).horizontalAdvance(name), std::min(40, inner.width()),
                                     std::max(40, inner.width() - pill.width() - linkWidth - 12));
    InactiveParts parts;
    parts.name = QRect(inner.left(), inner.top(), nameWidth, inner.height());
    parts.pill = QRect(QPoint(parts.name.right() + 7, inner.center().y() - pill.height() / 2), pill);
    if (!link.isEmpty())
        parts.link = QRect(parts.pill.right() + 7, inner.top(), std::max(0, inner.right() - parts.pill.right() - 6),
                           inner.height());
    return parts;
}

// Paints the cells: the row's tint or selection, its divider, the text of the
// cell at its weight, the certainty dot and the inactive mark.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(DeskTable *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(m_table);
        const platform::ui::Scheme &s = theme.scheme;
        const QRect rect = option.rect;
        const bool selected = m_table->selectedRow() == index.row();
        const int score = index.data(DeskRowsModel::scoreRole).toInt();
        painter->save();
        if (selected)
            painter->fillRect(rect, platform::ui::withAlpha(s.primaryContainer, theme.dark ? 0.45 : 0.55));
        else if (score < sureScore)
            painter->fillRect(rect, checkRowFill(theme));
        if (!selected)
            painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                              platform::ui::withAlpha(s.outlineVariant, 0.5));

        QFont font = m_table->font();
        font.setWeight(QFont::Weight(index.data(DeskRowsModel::weightRole).toInt()));
        painter->setFont(font);
        QColor colour = s.onSurface;
        if (index.column() == DeskRowsModel::codeColumn)
            colour = s.primary;
        else if (index.column() == DeskRowsModel::mailColumn)
            colour = s.onSurfaceVariant;
        painter->setPen(colour);
        const QString text = index.data().toString();
        QRect textRect = rect.adjusted(cellPad, 0, -cellPad, 0);
        if (index.column() == DeskRowsModel::scoreColumn) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scoreDot(score, theme));
            painter->drawEllipse(QRectF(textRect.left(), rect.center().y() - dotSize / 2.0 + 0.5, dotSize, dotSize));
            painter->setPen(colour);
            textRect.setLeft(textRect.left() + dotSize + 6);
        }
        const QVariant alternative = index.data(DeskRowsModel::alternativeRole);
        const Qt::Alignment align =
            Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter;
        if (alternative.isValid()) {
            const QStringList other = alternative.toStringList();
            const QString link = other.isEmpty() ? QString() : u"→ "_s + other.at(1);
            const InactiveParts parts = inactiveParts(rect, font, text, link);
            painter->drawText(parts.name, align, painter->fontMetrics().elidedText(text, Qt::ElideRight,
                                                                                   parts.name.width()));
            const auto [back, fore] = theme.roles.pill(PillKind::red);
            platform::ui::Pill::paint(*painter, parts.pill.topLeft(), inactiveText(), back, fore, font);
            if (!link.isEmpty()) {
                painter->setFont(linkFont(font));
                painter->setPen(s.primary);
                painter->drawText(parts.link, Qt::AlignLeft | Qt::AlignVCenter,
                                  painter->fontMetrics().elidedText(link, Qt::ElideRight, parts.link.width()));
            }
        } else {
            painter->drawText(textRect, align,
                              painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }

        if (selected) {
            QPen pen(s.primary, 1.5);
            painter->setPen(pen);
            painter->setRenderHint(QPainter::Antialiasing, false);
            const QRectF box = QRectF(rect).adjusted(0.75, 0.75, -0.75, -0.75);
            painter->drawLine(QLineF(box.left(), box.top(), box.right() + 0.75, box.top()));
            painter->drawLine(QLineF(box.left(), box.bottom(), box.right() + 0.75, box.bottom()));
            if (m_table->horizontalHeader()->visualIndex(index.column()) == 0)
                painter->drawLine(QLineF(box.left(), box.top(), box.left(), box.bottom()));
            if (index.column() == m_table->model()->columnCount() - 1)
                painter->drawLine(QLineF(box.right(), box.top(), box.right(), box.bottom()));
        }
        painter->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QVariant alternative = index.data(DeskRowsModel::alternativeRole);
        if (alternative.isValid()) {
            const QStringList other = alternative.toStringList();
            QFont font = view->font();
            font.setWeight(QFont::Weight(index.data(DeskRowsModel::weightRole).toInt()));
            const InactiveParts parts = inactiveParts(option.rect, font, index.data().toString(),
                                                      other.isEmpty() ? QString() : u"→ "_s + other.at(1));
            QString tip;
            if (parts.pill.contains(event->pos()))
                tip = order_intake::tr(u"Το είδος είναι ανενεργό στον κατάλογο του ERP: μάλλον δεν υπάρχει πια."_s);
            else if (parts.link.contains(event->pos()))
                tip = trf(u"Αλλαγή σε {0} {1} (ενεργό)"_s, {other.at(0), other.at(1)});
            if (!tip.isEmpty()) {
                QToolTip::showText(event->globalPos(), tip, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    DeskTable *m_table;
};

// The column titles: upper case, small and bold in the muted colour, over a divider.
class TableHeader : public QHeaderView
{
public:
    explicit TableHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        QFont small = font();
        small.setPixelSize(11);
        small.setWeight(QFont::Bold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        setFont(small);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), fontMetrics().height() + 2 * cellPad}; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(this);
        painter->save();
        painter->fillRect(rect, theme.panel);
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme.line);
        painter->setPen(theme.scheme.onSurfaceVariant);
        const Qt::Alignment align =
            Qt::Alignment(model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        // A right-aligned title may reach into the cell's left padding.
        const QRect text = rect.adjusted(align & Qt::AlignRight ? 2 : cellPad, 0, -cellPad, 0);
        painter->drawText(text, align | Qt::AlignVCenter,
                          fontMetrics().elidedText(model()->headerData(section, Qt::Horizontal).toString(),
                                                   Qt::ElideRight, text.width()));
        painter->restore();
    }
};

// Upper case the Greek way: capitals carry no accent ("Όνομα" reads "ΟΝΟΜΑ").
QString capitals(const QString &text)
{
    QString upper = text.toUpper().normalized(QString::NormalizationForm_D);
    upper.remove(QChar(0x0301));
    return upper.normalized(QString::NormalizationForm_C);
}

} // namespace

QList<DeskColumn> deskColumns(bool mailColumn)
{
    QList<DeskColumn> columns{{96, 0, u"Κωδικός"_s, false},      {0, 5, u"Όνομα είδους"_s, false},
                              {74, 0, u"Τεμάχια"_s, true},       {74, 0, u"Κιβώτια"_s, true},
                              {66, 0, u"Τεμ/κιβ"_s, true},       {0, 2, u"Βεβαιότητα"_s, false}};
    if (mailColumn)
        columns.append({0, 3, u"Κείμενο email"_s, false});
    return columns;
}

int naturalWidth(int widestText)
{
    return std::clamp(widestText, 80, 1200) + 2 * cellPad + 2;
}

ColumnFit fitColumns(const QList<DeskColumn> &columns, const QList<int> &naturals, int available)
{
    ColumnFit fit;
    int total = 0;
    int fixed = 0;
    int flex = 0;
    for (int i = 0; i < columns.size(); ++i) {
        const DeskColumn &column = columns.at(i);
        const int natural = column.fixed > 0 ? column.fixed : naturals.value(i);
        fit.widths.append(natural);
        total += natural;
        fixed += column.fixed;
        flex += column.flex;
    }
    fit.scroll = total > available;
    if (fit.scroll || flex == 0)
        return fit;
    // The stretching columns share the free width; the last takes what rounding leaves.
    const int free = available - fixed;
    int given = 0;
    int last = -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).fixed > 0)
            continue;
        fit.widths[i] = free * columns.at(i).flex / flex;
        given += fit.widths.at(i);
        last = i;
    }
    fit.widths[last] += free - given;
    return fit;
}

DeskRowsModel::DeskRowsModel(OrderPageController &page, QObject *parent)
    : QAbstractTableModel(parent)
    , m_page(page)
    , m_columns(deskColumns(false))
{
    OrderRowsModel *rows = &page.rows();
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, &DeskRowsModel::beginResetModel);
    connect(rows, &QAbstractItemModel::modelReset, this, &DeskRowsModel::endResetModel);
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, &DeskRowsModel::endInsertRows);
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &DeskRowsModel::endRemoveRows);
    connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        Q_EMIT dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
    });
}

void DeskRowsModel::setMailColumn(bool shown)
{
    if (shown == (m_columns.size() > mailColumn))
        return;
    if (shown) {
        beginInsertColumns({}, mailColumn, mailColumn);
        m_columns = deskColumns(true);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, mailColumn, mailColumn);
        m_columns = deskColumns(false);
        endRemoveColumns();
    }
}

int DeskRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_page.rows().rowCount();
}

int DeskRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DeskRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_page.rows().row(index.row());
    const int column = index.column();
    const auto ordered = [&row](const QString &unit) { return row.unit == unit; };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        QString text;
        switch (column) {
        case codeColumn:
            text = row.code;
            break;
        case nameColumn:
            text = row.name;
            break;
        case piecesColumn:
            text = (ordered(pieceUnit) ? u"• "_s : QString()) + fmt(row.pieces);
            break;
        case boxesColumn:
            text = (ordered(boxUnit) ? u"• "_s : QString()) + fmt(row.boxes);
            break;
        case perBoxColumn:
            text = row.piecesPerBox ? fmt(row.piecesPerBox) : QString();
            break;
        case scoreColumn:
            text = QString::number(row.score) + u"% "_s + order_intake::tr(row.how);
            break;
        case mailColumn:
            text = row.src;
            break;
        }
        return role == Qt::DisplayRole ? text : fullTextTip(text);
    }
    case Qt::TextAlignmentRole:
        return int((m_columns.at(column).right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case weightRole:
        if (column == codeColumn)
            return int(QFont::DemiBold);
        if ((column == piecesColumn && ordered(pieceUnit)) || (column == boxesColumn && ordered(boxUnit)))
            return int(QFont::Bold);
        return int(QFont::Normal);
    case scoreRole:
        return row.score;
    case alternativeRole:
        if (column != nameColumn || !m_page.state().isInactive(row))
            return {};
        if (const ItemPtr other = m_page.alternativeFor(index.row()))
            return QStringList{other->code, other->name};
        return QStringList();
    default:
        return {};
    }
}

QVariant DeskRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return capitals(order_intake::tr(m_columns.at(section).title));
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.at(section).right ? Qt::AlignRight : Qt::AlignLeft);
    return {};
}

DeskTable::DeskTable(DeskRowsModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
{
    setObjectName(u"deskTable"_s);
    setHorizontalHeader(new TableHeader(this));
    setModel(model);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2 * cellPad + 2);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(20);
    viewport()->installEventFilter(this);
    viewport()->setMouseTracking(true);
    connect(model, &QAbstractItemModel::modelReset, this, &DeskTable::fitColumns);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                              &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, &DeskTable::fitColumns);
    connect(model, &QAbstractItemModel::dataChanged, this, &DeskTable::fitColumns);
    fitColumns();
}

void DeskTable::setSelectedRow(std::optional<int> row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    if (row)
        scrollTo(m_model->index(*row, 0));
    viewport()->update();
}

QList<int> DeskTable::naturals() const
{
    QFont titleFont = font();
    titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics metrics(font());
    QList<int> widths;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const DeskColumn &shape = m_model->columns().at(column);
        if (shape.fixed > 0) {
            widths.append(0);
            continue;
        }
        int widest = titleMetrics.horizontalAdvance(order_intake::tr(shape.title));
        for (int row = 0; row < m_model->rowCount(); ++row)
            widest = std::max(widest, metrics.horizontalAdvance(m_model->index(row, column).data().toString()));
        widths.append(naturalWidth(widest));
    }
    return widths;
}

void DeskTable::fitColumns()
{
    m_naturals = naturals();
    refit();
}

void DeskTable::refit()
{
    m_fit = order_intake::fitColumns(m_model->columns(), m_naturals, viewport()->width());
    for (int column = 0; column < m_fit.widths.size(); ++column)
        horizontalHeader()->resizeSection(column, m_fit.widths.at(column));
    setHorizontalScrollBarPolicy(m_fit.scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool DeskTable::eventFilter(QObject *watched, QEvent *event)
{
    // Only the fit changes with the width: the natural widths stay.
    if (watched == viewport() && event->type() == QEvent::Resize)
        refit();
    return QTableView::eventFilter(watched, event);
}

void DeskTable::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_model->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(platform::ui::themeOf(this).scheme.outline);
    painter.drawText(viewport()->rect(), Qt::AlignCenter, order_intake::tr(u"Δεν βρέθηκαν είδη στο email."_s));
}

void DeskTable::keyPressEvent(QKeyEvent *event)
{
    const int count = m_model->rowCount();
    const std::optional<int> at = m_selected && *m_selected < count ? m_selected : std::nullopt;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (at) {
            Q_EMIT deleteRequested();
            return;
        }
        break;
    case Qt::Key_Down:
        if (const int next = at ? *at + 1 : 0; next < count) {
            Q_EMIT picked(next);
            return;
        }
        break;
    case Qt::Key_Up:
        if (at && *at > 0) {
            Q_EMIT picked(*at - 1);
            return;
        }
        break;
    case Qt::Key_Return:
        if (at) {
            Q_EMIT changeItemRequested();
            return;
        }
        break;
    default:
        break;
    }
    // Not the table's key: it goes on to the widgets around.
    event->ignore();
}

void DeskTable::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    setFocus(Qt::MouseFocusReason);
    Q_EMIT picked(index.row());
    const QVariant alternative = index.data(DeskRowsModel::alternativeRole);
    if (alternative.isValid() && !alternative.toStringList().isEmpty()) {
        const InactiveParts parts = inactiveParts(visualRect(index), font(), index.data().toString(),
                                                  u"→ "_s + alternative.toStringList().at(1));
        if (parts.link.contains(event->position().toPoint()))
            Q_EMIT alternativeRequested(index.row());
    }
}

void DeskTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    Q_EMIT picked(index.row());
    Q_EMIT cellDoubleClicked(index.row(), index.column());
}

void DeskTable::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void DeskTable::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

} // namespace order_intake
