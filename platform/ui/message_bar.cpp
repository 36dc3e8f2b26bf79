#include "platform/ui/message_bar.h"

#include "platform/ui/durations.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace platform::ui {
namespace {

const QString barName = u"messageBar"_s;

QString css(const QColor &color) { return color.name(QColor::HexArgb); }

} // namespace

MessageBar::MessageBar(QWidget *window, const QString &text, std::optional<Action> action)
    : QWidget(window)
    , m_text(new QLabel(text))
{
    setObjectName(barName);
    const Theme theme = themeOf(window);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 8, 12);
    layout->setSpacing(8);
    m_text->setObjectName(u"messageText"_s);
    m_text->setWordWrap(true);
    m_text->setStyleSheet(u"color: %1; font-size: 14px;"_s.arg(css(theme.scheme.inverseOnSurface)));
    layout->addWidget(m_text, 1);
    if (action) {
        m_action = new QPushButton(action->label);
        m_action->setObjectName(u"messageAction"_s);
        m_action->setProperty("kind", u"text"_s);
        m_action->setStyleSheet(u"color: %1;"_s.arg(css(theme.scheme.inversePrimary)));
        QObject::connect(m_action, &QPushButton::clicked, this, [this, run = std::move(action->run)] {
            hide();
            deleteLater();
            if (run)
                run();
        });
        layout->addWidget(m_action);
    } else {
        layout->setContentsMargins(16, 14, 16, 14);
    }
    window->installEventFilter(this);
}

MessageBar *MessageBar::show(QWidget *context, const QString &text, std::optional<Action> action,
                             std::chrono::milliseconds duration)
{
    QWidget *window = context->window();
    if (MessageBar *old = current(window)) {
        old->hide();
        old->deleteLater();
    }
    auto *bar = new MessageBar(window, text, std::move(action));
    bar->place();
    bar->QWidget::show();
    bar->raise();
    QTimer::singleShot(Durations::of(duration), bar, [bar] {
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

MessageBar *MessageBar::current(const QWidget *context)
{
    const QList<MessageBar *> bars = context->window()->findChildren<MessageBar *>(barName, Qt::FindDirectChildrenOnly);
    for (MessageBar *bar : bars) {
        if (bar->isVisible() || !bar->isHidden())
            return bar;
    }
    return nullptr;
}

QString MessageBar::text() const { return m_text->text(); }

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent *)
{
    const Theme theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.inverseSurface);
    painter.drawRoundedRect(rect(), theme.radius.messageBar, theme.radius.messageBar);
}

void MessageBar::place()
{
    const QWidget *window = parentWidget();
    constexpr int margin = 16;
    const int width = std::min(window->width() - 2 * margin, 600);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - margin, width, height);
}

} // namespace platform::ui
