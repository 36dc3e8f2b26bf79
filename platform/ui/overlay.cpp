#include "platform/ui/overlay.h"

#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

// The panel of an overlay: the theme's panel colour with rounded corners (only
// the top ones for a sheet).
class OverlayPanel : public QWidget
{
public:
    OverlayPanel(QWidget *parent, bool sheet)
        : QWidget(parent)
        , m_sheet(sheet)
    {
        setObjectName(u"overlayPanel"_s);
        setAttribute(Qt::WA_StyledBackground, false);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme theme = themeOf(this);
        const qreal r = m_sheet ? theme.radius.sheet : theme.radius.dialog;
        QPainterPath path;
        const QRectF box = rect();
        if (m_sheet) {
            path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
        } else {
            path.addRoundedRect(box, r, r);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, theme.panel);
    }

private:
    bool m_sheet;
};

} // namespace

Overlay::Overlay(QWidget *context, Placement placement, bool dismissible)
    : QDialog(context ? context->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog)
    , m_placement(placement)
    , m_dismissible(dismissible)
    , m_panel(new OverlayPanel(this, placement == Placement::bottom))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_WindowPropagation);
    setModal(true);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

Overlay::~Overlay() { m_closed.deliver(Rejected); }

void Overlay::setContent(QWidget *content) { m_panel->layout()->addWidget(content); }

QCoro::Task<int> Overlay::run()
{
    m_closed.reset();
    const Completion<int> closed = m_closed;
    open();
    co_return co_await closed;
}

void Overlay::done(int result)
{
    QDialog::done(result);
    m_closed.deliver(result);
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitWindow();
    return QDialog::eventFilter(watched, event);
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    if (m_dismissible && !m_panel->geometry().contains(event->position().toPoint()))
        reject();
    QDialog::mousePressEvent(event);
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), withAlpha(themeOf(this).scheme.scrim, 0.32));
}

void Overlay::showEvent(QShowEvent *event)
{
    fitWindow();
    QDialog::showEvent(event);
}

void Overlay::fitWindow()
{
    const QWidget *window = parentWidget();
    const QRect area = window ? QRect(window->mapToGlobal(QPoint(0, 0)), window->size()) : geometry();
    setGeometry(area);
    const QSize hint = m_panel->sizeHint().expandedTo(m_panel->minimumSize());
    constexpr int margin = 24;
    if (m_placement == Placement::bottom) {
        const int width = std::min(area.width(), 640);
        const int height = std::min(hint.height(), area.height() * 9 / 10);
        m_panel->setGeometry((area.width() - width) / 2, area.height() - height, width, height);
    } else if (m_placement == Placement::end) {
        const int width = std::min(m_preferredWidth, area.width() - 2 * margin);
        m_panel->setGeometry(area.width() - margin - width, margin, width, area.height() - 2 * margin);
    } else {
        const int width = std::min(std::max(hint.width(), m_preferredWidth), area.width() - 2 * margin);
        const int height = std::min(m_panel->heightForWidth(width) > 0 ? m_panel->heightForWidth(width) : hint.height(),
                                    area.height() - 2 * margin);
        m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }
}

Dialog::Dialog(QWidget *context, const QString &title, bool dismissible)
    : Overlay(context, Placement::centre, dismissible)
    , m_title(new QLabel(title))
{
    setPreferredWidth(400);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 18);
    layout->setSpacing(16);
    m_title->setObjectName(u"dialogTitle"_s);
    m_title->setProperty("role", u"title"_s);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    m_actions->addStretch(1);
    layout->addLayout(m_actions);
    setContent(content);
}

void Dialog::setTitle(const QString &title) { m_title->setText(title); }

void Dialog::setBody(QWidget *body) { m_body->addWidget(body); }

QLabel *Dialog::setText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(u"dialogText"_s);
    label->setWordWrap(true);
    label->setMaximumWidth(520);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setBody(label);
    return label;
}

QPushButton *Dialog::addAction(const QString &text, int result, bool main)
{
    auto *button = new QPushButton(text);
    button->setProperty("kind", main ? u"filled"_s : u"text"_s);
    button->setAutoDefault(false);
    button->setDefault(main);
    QObject::connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    m_actions->addWidget(button);
    return button;
}

QCoro::Task<> showInfo(QWidget *context, const QString &title, const QString &text, const QString &ok)
{
    const QPointer<QWidget> guard(context);
    auto *dialog = new Dialog(context, title);
    dialog->setText(text);
    dialog->addAction(ok, QDialog::Accepted, true)->setFocus();
    co_await dialog->run();
    if (guard)
        dialog->deleteLater();
}

} // namespace platform::ui
