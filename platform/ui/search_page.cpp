#include "platform/ui/search_page.h"

#include "platform/ui/icon_button.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

constexpr int rowHeight = 60;

// A list row: the title over the subtitle, a divider under every row but the last.
class PickerDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {300, rowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Theme theme = themeOf(option.widget);
        const Scheme &s = theme.scheme;
        painter->save();
        const QRect row = option.rect;
        if (option.state & QStyle::State_Selected)
            painter->fillRect(row, withAlpha(s.primary, 0.10));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(row, withAlpha(s.onSurface, 0.05));
        const QRect text = row.adjusted(16, 8, -16, -8);
        QFont title = option.font;
        title.setPixelSize(15);
        QFont subtitle = option.font;
        subtitle.setPixelSize(13);
        const QFontMetrics titleMetrics(title), subtitleMetrics(subtitle);
        painter->setFont(title);
        painter->setPen(s.onSurface);
        painter->drawText(QRect(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->setFont(subtitle);
        painter->setPen(s.onSurfaceVariant);
        painter->drawText(QRect(text.left(), text.center().y() + 3, text.width(), text.height() / 2),
                          Qt::AlignLeft | Qt::AlignTop,
                          subtitleMetrics.elidedText(index.data(PickerModel::subtitleRole).toString(), Qt::ElideRight,
                                                     text.width()));
        if (index.row() + 1 < index.model()->rowCount())
            painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), theme.line);
        painter->restore();
    }
};

} // namespace

void PickerModel::setRows(QList<std::pair<QString, QString>> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PickerModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant PickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto &[title, subtitle] = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return title;
    case subtitleRole:
        return subtitle;
    case Qt::AccessibleTextRole:
        return QString(title + u", "_s + subtitle);
    case Qt::ToolTipRole:
        return fullTextTip(title);
    default:
        return {};
    }
}

SearchPage::SearchPage(const QString &hint, const QString &backLabel, QWidget *parent)
    : Page(parent)
    , m_bar(new QWidget)
    , m_search(new QLineEdit)
    , m_list(new QListView)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar->setObjectName(u"titleBar"_s);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(8, 8, 8, 8);
    bar->setSpacing(4);
    auto *back = new IconButton(u"arrow_back"_s, backLabel);
    back->setObjectName(u"back"_s);
    connect(back, &QToolButton::clicked, this, [this] { finish(); });
    bar->addWidget(back);
    m_search->setObjectName(u"search"_s);
    m_search->setProperty("flat", true);
    m_search->setPlaceholderText(hint);
    m_search->setAccessibleName(hint);
    m_search->installEventFilter(this);
    bar->addWidget(m_search, 1);
    layout->addWidget(m_bar);
    auto *divider = new QFrame;
    divider->setProperty("divider", true);
    layout->addWidget(divider);
    m_list->setObjectName(u"results"_s);
    m_list->setModel(&m_model);
    m_list->setItemDelegate(new PickerDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_search, &QLineEdit::textChanged, this, &SearchPage::refresh);
    setFocusProxy(m_search);
}

void SearchPage::refresh()
{
    m_model.setRows(rowsFor(m_search->text()));
    if (m_model.rowCount() > 0)
        m_list->setCurrentIndex(m_model.index(0));
    m_list->scrollToTop();
}

void SearchPage::addTitleButton(QToolButton *button) { m_bar->layout()->addWidget(button); }

void SearchPage::chooseCurrent()
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid())
        choose(current.row());
}

bool SearchPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_list))
        return Page::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCurrent();
        return true;
    case Qt::Key_Escape:
        finish();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (watched == m_search) {
            // The field keeps the focus; the keys move through the list.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(m_list, &copy);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace platform::ui
