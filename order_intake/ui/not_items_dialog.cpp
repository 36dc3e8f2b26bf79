#include "order_intake/ui/not_items_dialog.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "order_intake/ui/modern.h"
#include "order_intake/ui/tips.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

constexpr int rowHeight = 40;


// A compact row: the mark, and a text button "Αφαίρεση" at its end.
class MarkDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect buttonRect(const QRect &row, const QFont &font)
    {
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(label()) + 20;
        return {row.right() - width - 4, row.top() + 4, width, row.height() - 8};
    }

    static QString label() { return order_intake::tr(u"Αφαίρεση"_s); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, rowHeight}; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const platform::ui::Theme theme = platform::ui::themeOf(option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(platform::ui::withAlpha(theme.scheme.onSurface,
                                                      option.state & QStyle::State_Selected ? 0.08 : 0.04));
            painter->drawRoundedRect(row, theme.radius.listRow, theme.radius.listRow);
        }
        const QRect button = buttonRect(row, option.font);
        const QFontMetrics metrics(option.font);
        painter->setPen(theme.scheme.onSurface);
        const QRect text = row.adjusted(12, 0, -(row.right() - button.left()) - 8, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        QFont bold = option.font;
        bold.setWeight(QFont::DemiBold);
        painter->setFont(bold);
        painter->setPen(theme.scheme.primary);
        painter->drawText(button, Qt::AlignCenter, label());
        painter->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect, option.font).contains(mouse->position().toPoint()))
            return false;
        Q_EMIT removeClicked(index.data(Qt::UserRole).toString());
        return true;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() == QEvent::ToolTip && buttonRect(option.rect, option.font).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), tipFor(label()), view, buttonRect(option.rect, option.font));
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

Q_SIGNALS:
    void removeClicked(const QString &mark);
};

// The content box: 520 by 360, narrower only where the window is.
class ContentBox : public QStackedWidget
{
public:
    ContentBox()
    {
        setFixedHeight(360);
        setMaximumWidth(520);
        setMinimumWidth(0);
    }

    QSize sizeHint() const override { return {520, 360}; }
    QSize minimumSizeHint() const override { return {200, 360}; }
};

} // namespace

void NotItemsModel::setMarks(QStringList marks)
{
    std::sort(marks.begin(), marks.end());
    beginResetModel();
    m_marks = std::move(marks);
    endResetModel();
}

int NotItemsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_marks.size()); }

QVariant NotItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_marks.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return lower(m_marks.at(index.row()));
    if (role == Qt::ToolTipRole)
        return fullTextTip(lower(m_marks.at(index.row())));
    if (role == Qt::UserRole)
        return m_marks.at(index.row());
    return {};
}

NotItemsDialog::NotItemsDialog(QWidget *context, AppState &state)
    : platform::ui::Dialog(context, {}, true)
    , m_state(state)
    , m_content(new ContentBox)
    , m_hint(new QLabel)
    , m_list(new QListView)
{
    setObjectName(u"notItemsDialog"_s);
    m_hint->setObjectName(u"notItemsHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setText(order_intake::tr(u"Καμία. Πατήστε μια κόκκινη γραμμή του email → «Δεν είναι είδος»."_s));
    m_list->setObjectName(u"notItemsList"_s);
    m_list->setModel(&m_model);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->installEventFilter(this);
    auto *delegate = new MarkDelegate(m_list);
    m_list->setItemDelegate(delegate);
    connect(delegate, &MarkDelegate::removeClicked, this, [this](const QString &mark) { m_screen.run(remove(mark)); });
    m_content->addWidget(m_hint);
    m_content->addWidget(m_list);
    setBody(m_content);
    addAction(order_intake::tr(u"Κλείσιμο"_s), Accepted)->setObjectName(u"close"_s);
    connect(&m_state, &AppState::learnedChanged, this, &NotItemsDialog::reload);
    setTitle(trf(u"Γραμμές που δεν είναι είδη ({0})"_s, {u"0"_s}));
    reload();
}

void NotItemsDialog::reload()
{
    // An unreadable document lists nothing.
    m_screen.latest<QSet<QString>>(
        u"marks"_s, m_state.notItems(), [this](const QSet<QString> &marks) { showMarks(marks); },
        platform::ui::Surface::line([this](const QString &) { showMarks({}); }));
}

void NotItemsDialog::showMarks(const QSet<QString> &marks)
{
    const QString current = m_list->currentIndex().data(Qt::UserRole).toString();
    m_model.setMarks(QStringList(marks.begin(), marks.end()));
    setTitle(trf(u"Γραμμές που δεν είναι είδη ({0})"_s, {QString::number(m_model.rowCount())}));
    m_content->setCurrentWidget(m_model.rowCount() == 0 ? static_cast<QWidget *>(m_hint) : m_list);
    // Keep the place in the list: the row that was current, else the one that took its place.
    if (m_model.rowCount() > 0) {
        const auto next = std::lower_bound(m_model.marks().begin(), m_model.marks().end(), current);
        const int row = std::min(int(next - m_model.marks().begin()), m_model.rowCount() - 1);
        m_list->setCurrentIndex(m_model.index(row));
    }
    Q_EMIT loaded();
}

QCoro::Task<> NotItemsDialog::remove(QString mark)
{
    co_await m_screen.alive(m_state.setNotItem(mark, false));
    reload();
}

// Delete takes back the current row's mark, like its button.
bool NotItemsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && m_list->currentIndex().isValid()) {
            m_screen.run(remove(m_list->currentIndex().data(Qt::UserRole).toString()));
            return true;
        }
    }
    return platform::ui::Dialog::eventFilter(watched, event);
}

QCoro::Task<> showNotItems(QWidget *context, AppState &state)
{
    const QPointer<QWidget> guard(context);
    auto *dialog = new NotItemsDialog(context, state);
    co_await dialog->run();
    if (guard)
        dialog->deleteLater();
}

} // namespace order_intake

#include "not_items_dialog.moc"
