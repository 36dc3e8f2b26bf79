#include "order_intake/ui/order_page/desk_item_picker.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int cellPadding = 8;

// The columns of the table in a width: code 110, name 4 shares, auxiliary
// code 130, supplier 2 shares of what the fixed ones leave.
std::array<QRect, CatalogueSearchModel::columns> columnsIn(const QRect &line)
{
    constexpr int codeWidth = 110;
    constexpr int auxWidth = 130;
    const int free = std::max(0, line.width() - codeWidth - auxWidth);
    const int nameWidth = free * 4 / 6;
    const int supplierWidth = free - nameWidth;
    const int widths[] = {codeWidth, nameWidth, auxWidth, supplierWidth};
    std::array<QRect, CatalogueSearchModel::columns> cells;
    int x = line.left();
    for (int column = 0; column < CatalogueSearchModel::columns; ++column) {
        cells[column] = QRect(x, line.top(), widths[column], line.height());
        x += widths[column];
    }
    return cells;
}

QRect textBox(const QRect &cell) { return cell.adjusted(cellPadding, 0, -cellPadding, 0); }

// The column titles over the table, on the high surface container.
class ColumnHeader : public QWidget
{
public:
    ColumnHeader()
    {
        setObjectName(u"columnHeader"_s);
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.scheme.surfaceContainerHigh);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        painter.setFont(bold);
        painter.setPen(theme.scheme.onSurface);
        const QFontMetrics metrics(bold);
        const QString titles[] = {order_intake::tr(u"Κωδικός"_s), order_intake::tr(u"Όνομα"_s),
                                  order_intake::tr(u"Βοηθ. κωδικός"_s), order_intake::tr(u"Προμηθευτής"_s)};
        const auto cells = columnsIn(rect());
        for (int column = 0; column < CatalogueSearchModel::columns; ++column) {
            const QRect box = textBox(cells[column]);
            painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(titles[column], Qt::ElideRight, box.width()));
        }
    }
};

// One result line: its four cells on one line each, the code in the primary
// colour, an inactive item's code and name in the outline colour; the
// highlighted line on the primary colour at 18 %, a thin border under each.
class ItemLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {600, DeskItemPicker::rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(option.widget);
        const platform::ui::Scheme &s = theme.scheme;
        painter->save();
        const QRect line = option.rect;
        if (option.state & QStyle::State_Selected)
            painter->fillRect(line, platform::ui::withAlpha(s.primary, 0.18));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(line, platform::ui::withAlpha(s.onSurface, 0.04));
        painter->fillRect(QRect(line.left(), line.bottom(), line.width(), 1), theme.line);
        const bool active = index.data(CatalogueSearchModel::activeRole).toBool();
        const QFontMetrics metrics(option.font);
        const auto cells = columnsIn(line);
        for (int column = 0; column < CatalogueSearchModel::columns; ++column) {
            QColor ink = s.onSurface;
            if (!active && column <= CatalogueSearchModel::nameColumn)
                ink = s.outline;
            else if (column == CatalogueSearchModel::codeColumn)
                ink = s.primary;
            painter->setPen(ink);
            const QRect box = textBox(cells[column]);
            painter->drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
                              metrics.elidedText(index.siblingAtColumn(column).data().toString(), Qt::ElideRight,
                                                 box.width()));
        }
        painter->restore();
    }

    // A long cell shows its whole text as a tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const auto cells = columnsIn(option.rect);
        for (int column = 0; column < CatalogueSearchModel::columns; ++column) {
            if (!cells[column].contains(event->pos()))
                continue;
            const QString tip = fullTextTip(index.siblingAtColumn(column).data().toString());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(event->globalPos(), tip, view, cells[column]);
            return true;
        }
        return false;
    }
};

} // namespace

DeskItemPicker::DeskItemPicker(AppState &state, const QString &query, QWidget *parent)
    : QWidget(parent)
    , m_model(state, limit)
    , m_search(new QLineEdit(query))
    , m_inactive(new QCheckBox(order_intake::tr(u"και ανενεργά"_s)))
    , m_list(new QListView)
    , m_count(new QLabel)
    , m_choose(new QPushButton(order_intake::tr(u"Επιλογή"_s)))
{
    setObjectName(u"deskItemPicker"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    layout->addLayout(closableHeading(order_intake::tr(u"Επιλογή είδους"_s), u"title"_s,
                                      [this] { Q_EMIT closeRequested(); }));

    auto *searchLine = new QHBoxLayout;
    searchLine->setSpacing(16);
    const QString label = order_intake::tr(u"Αναζήτηση (όνομα ή κωδικός)"_s);
    m_search->setObjectName(u"search"_s);
    m_search->setPlaceholderText(label);
    m_search->setAccessibleName(label);
    m_search->installEventFilter(this);
    searchLine->addWidget(m_search, 1);
    m_inactive->setObjectName(u"alsoInactive"_s);
    searchLine->addWidget(m_inactive);
    layout->addLayout(searchLine);

    auto *table = new QWidget;
    auto *tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    tableLayout->addWidget(new ColumnHeader);
    m_list->setObjectName(u"results"_s);
    m_list->setModel(&m_model);
    m_list->setItemDelegate(new ItemLineDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFocusPolicy(Qt::ClickFocus);
    m_list->installEventFilter(this);
    tableLayout->addWidget(m_list, 1);
    layout->addWidget(table, 1);

    auto *foot = new QHBoxLayout;
    m_count->setObjectName(u"count"_s);
    m_count->setProperty("role", u"caption"_s);
    foot->addWidget(m_count, 1);
    m_choose->setObjectName(u"choose"_s);
    m_choose->setProperty("kind", u"filled"_s);
    m_choose->setAutoDefault(false);
    tipped(m_choose->text(), m_choose);
    connect(m_choose, &QPushButton::clicked, this, &DeskItemPicker::choose);
    foot->addWidget(m_choose);
    layout->addLayout(foot);

    connect(m_search, &QLineEdit::textChanged, this, &DeskItemPicker::search);
    connect(m_inactive, &QCheckBox::toggled, this, &DeskItemPicker::search);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &DeskItemPicker::showResults);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        highlight(index.row());
        choose();
    });
    setFocusProxy(m_search);
    search();
    showResults();
}

int DeskItemPicker::highlighted() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DeskItemPicker::search()
{
    m_model.setActiveOnly(!m_inactive->isChecked());
    m_model.setQuery(m_search->text());
}

void DeskItemPicker::showResults()
{
    // A new result list (of a new catalogue too) starts at its first line.
    highlight(0);
    const QString inactive = m_inactive->isChecked() ? order_intake::tr(u" (και ανενεργά)"_s) : QString();
    m_count->setText(trn(m_model.rowCount(), u"{0} είδος{1}"_s, u"{0} είδη{1}"_s,
                         {QString::number(m_model.rowCount()), inactive}));
    m_choose->setEnabled(m_model.rowCount() > 0);
}

void DeskItemPicker::highlight(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        m_list->setCurrentIndex({});
        return;
    }
    m_list->setCurrentIndex(m_model.index(row, 0));
    m_list->scrollTo(m_list->currentIndex());
}

void DeskItemPicker::choose()
{
    const int row = highlighted();
    if (row >= 0)
        Q_EMIT chosen(m_model.item(row));
}

bool DeskItemPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_list))
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Held within the list: nothing happens past either end.
        const int next = highlighted() + (key->key() == Qt::Key_Down ? 1 : -1);
        if (highlighted() >= 0 && next >= 0 && next < m_model.rowCount())
            highlight(next);
        return true;
    }
    default:
        return false;
    }
}

} // namespace order_intake
