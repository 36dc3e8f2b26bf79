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
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The parts at the advances of the name and of the link (0 for none).
InactiveParts inactiveParts(const QRect &cell, const QFont &font, int nameAdvance, int linkAdvance)
{
    const QRect inner = cell.adjusted(cellPad, 0, -cellPad, 0);
    const QSize pill = platform::ui::Pill::measure(inactiveText(), font);
    const int linkWidth = linkAdvance > 0 ? linkAdvance + 6 : 0;
    const int nameWidth = std::clamp(nameAdvance, std::min(40, inner.width()),
                                     std::max(40, inner.width() - pill.width() - linkWidth - 12));
    InactiveParts parts;
    parts.name = QRect(inner.left(), inner.top(), nameWidth, inner.height());
    parts.pill = QRect(QPoint(parts.name.right() + 7, inner.center().y() - pill.height() / 2), pill);
    if (linkAdvance > 0)
        parts.link = QRect(parts.pill.right() + 7, inner.top(), std::max(0, inner.right() - parts.pill.right() - 6),
                           inner.height());
    return parts;
}

InactiveParts inactiveParts(const QRect &cell, const QFont &font, const QString &name, const QString &link)
{
    return inactiveParts(cell, font, QFontMetrics(font).horizontalAdvance(name),
                         link.isEmpty() ? 0 : QFontMetrics(linkFont(font)).horizontalAdvance(link));
}

// A cell's text elided to a width and laid out once, drawn again without
// shaping it; for an inactive item's name, the advance of the whole text.
struct LaidOutText
{
    int width = -1;
    int advance = 0;
    QStaticText text;

    void layOut(const QString &whole, const QFont &font, int toWidth)
    {
        const QFontMetrics metrics(font);
        width = toWidth;
        text = QStaticText(metrics.elidedText(whole, Qt::ElideRight, toWidth));
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), font);
    }

    // In the rectangle, centred vertically, at the left or the right.
    void draw(QPainter &painter, const QRect &rect, Qt::Alignment align) const
    {
        const QSizeF size = text.size();
        const qreal x = align & Qt::AlignRight ? rect.right() + 1 - size.width() : rect.left();
        painter.drawStaticText(QPointF(x, rect.top() + std::floor((rect.height() - size.height()) / 2)), text);
    }
};

// A cell's laid-out texts: its own and an inactive item's link.
struct CellTexts
{
    QFont font;
    LaidOutText text;
    LaidOutText link;
};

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

    // The texts laid out so far are of rows that changed.
    void forgetTexts() { m_texts.clear(); }
    void forgetTexts(int first, int last)
    {
        m_texts.removeIf([first, last](const auto &cell) { return cell.key().first >= first && cell.key().first <= last; });
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const platform::ui::Theme &theme = m_table->paintTheme();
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

        CellTexts &cell = m_texts[{index.row(), index.column()}];
        if (cell.text.width < 0) {
            cell.font = m_table->font();
            cell.font.setWeight(QFont::Weight(index.data(DeskRowsModel::weightRole).toInt()));
        }
        painter->setFont(cell.font);
        QColor colour = s.onSurface;
        if (index.column() == DeskRowsModel::codeColumn)
            colour = s.primary;
        else if (index.column() == DeskRowsModel::mailColumn)
            colour = s.onSurfaceVariant;
        painter->setPen(colour);
        QRect textRect = rect.adjusted(cellPad, 0, -cellPad, 0);
        if (index.column() == DeskRowsModel::scoreColumn) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scoreDot(score, theme));
            painter->drawEllipse(QRectF(textRect.left(), rect.center().y() - dotSize / 2.0 + 0.5, dotSize, dotSize));
            painter->setPen(colour);
            textRect.setLeft(textRect.left() + dotSize + 6);
        }
        const QVariant alternative =
            index.column() == DeskRowsModel::nameColumn ? index.data(DeskRowsModel::alternativeRole) : QVariant();
        const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        if (alternative.isValid()) {
            const QStringList other = alternative.toStringList();
            const QString link = other.isEmpty() ? QString() : u"→ "_s + other.at(1);
            if (cell.text.width < 0) {
                const QFont linked = linkFont(cell.font);
                cell.text.advance = QFontMetrics(cell.font).horizontalAdvance(index.data().toString());
                cell.link.advance = link.isEmpty() ? 0 : QFontMetrics(linked).horizontalAdvance(link);
            }
            const InactiveParts parts = inactiveParts(rect, cell.font, cell.text.advance, cell.link.advance);
            if (cell.text.width != parts.name.width())
                cell.text.layOut(index.data().toString(), cell.font, parts.name.width());
            cell.text.draw(*painter, parts.name, align);
            const auto [back, fore] = theme.roles.pill(PillKind::red);
            platform::ui::Pill::paint(*painter, parts.pill.topLeft(), inactiveText(), back, fore, cell.font);
            if (!link.isEmpty()) {
                const QFont linked = linkFont(cell.font);
                if (cell.link.width != parts.link.width())
                    cell.link.layOut(link, linked, parts.link.width());
                painter->setFont(linked);
                painter->setPen(s.primary);
                cell.link.draw(*painter, parts.link, Qt::AlignLeft);
            }
        } else {
            if (cell.text.width != textRect.width())
                cell.text.layOut(index.data().toString(), cell.font, textRect.width());
            cell.text.draw(*painter, textRect, align);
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
    mutable QHash<std::pair<int, int>, CellTexts> m_texts; // by row and column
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
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        m_alternatives.clear();
        endResetModel();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &, int first, int last) { beginInsertRows({}, first, last); });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (first <= m_alternatives.size())
            m_alternatives.insert(first, last - first + 1, std::nullopt);
        endInsertRows();
    });
    connect(rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { beginRemoveRows({}, first, last); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (first < m_alternatives.size())
            m_alternatives.remove(first, std::min<qsizetype>(last + 1, m_alternatives.size()) - first);
        endRemoveRows();
    });
    connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        forgetAlternatives(from.row(), to.row());
        Q_EMIT dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
    });
    connect(&page.state(), &AppState::catalogueChanged, this, [this] {
        if (rowCount() == 0)
            return;
        forgetAlternatives(0, rowCount() - 1);
        Q_EMIT dataChanged(index(0, nameColumn), index(rowCount() - 1, nameColumn), {alternativeRole});
    });
}

QVariant DeskRowsModel::alternative(int row) const
{
    if (m_alternatives.size() != rowCount())
        m_alternatives = QList<std::optional<QVariant>>(rowCount());
    std::optional<QVariant> &kept = m_alternatives[row];
    if (!kept) {
        if (!m_page.state().isInactive(m_page.rows().row(row)))
            kept = QVariant();
        else if (const ItemPtr other = m_page.alternativeFor(row))
            kept = QStringList{other->code, other->name};
        else
            kept = QStringList();
    }
    return *kept;
}

void DeskRowsModel::forgetAlternatives(int first, int last)
{
    for (int row = std::max(first, 0); row <= last && row < m_alternatives.size(); ++row)
        m_alternatives[row].reset();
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
        return column == nameColumn ? alternative(index.row()) : QVariant();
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
    viewport()->setMouseTracking(true);
    const auto changed = [this] {
        static_cast<RowDelegate *>(itemDelegate())->forgetTexts();
        fitColumns();
    };
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_advances.clear(); });
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                              &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
        connect(model, signal, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        static_cast<RowDelegate *>(itemDelegate())->forgetTexts(from.row(), to.row());
        fitColumns();
    });
    fitColumns();
}

void DeskTable::setSelectedRow(std::optional<int> row)
{
    if (row == m_selected)
        return;
    // Only the rows that were and are selected are painted again.
    for (const std::optional<int> &changed : {m_selected, row}) {
        if (changed && *changed < m_model->rowCount())
            viewport()->update(0, rowViewportPosition(*changed), viewport()->width(), rowHeight(*changed));
    }
    m_selected = row;
    if (row)
        scrollTo(m_model->index(*row, 0));
}

QList<int> DeskTable::naturals()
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
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QString text = m_model->index(row, column).data().toString();
            auto advance = m_advances.constFind(text);
            if (advance == m_advances.cend())
                advance = m_advances.insert(text, metrics.horizontalAdvance(text));
            widest = std::max(widest, *advance);
        }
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

void DeskTable::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Only the fit changes with the width: the natural widths stay.
    refit();
}

void DeskTable::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        static_cast<RowDelegate *>(itemDelegate())->forgetTexts();
        m_advances.clear();
    }
    QTableView::changeEvent(event);
}

void DeskTable::paintEvent(QPaintEvent *event)
{
    m_theme = platform::ui::themeOf(this);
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
