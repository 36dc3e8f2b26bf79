#include "order_intake/ui/modern.h"

#include "order_intake/app/i18n.h"
#include "order_intake/app/order.h"
#include "order_intake/app/state.h"
#include "order_intake/ui/common.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <array>

using namespace Qt::StringLiterals;

namespace order_intake {
namespace {

QString displayName(const MailHeader &header) { return header.name.isEmpty() ? header.from : header.name; }

class Avatar : public QWidget
{
public:
    Avatar(AvatarLook look, int size)
        : m_look(std::move(look))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintAvatar(painter, rect(), m_look, platform::ui::themeOf(this).roles);
    }

private:
    AvatarLook m_look;
};

} // namespace

Pill::Pill(const QString &text, PillKind kind, QWidget *parent)
    : platform::ui::Pill(text, parent)
    , m_kind(kind)
{
}

void Pill::setKind(PillKind kind)
{
    m_kind = kind;
    update();
}

std::pair<QColor, QColor> Pill::colours() const
{
    const platform::ui::Roles::Pair pair = platform::ui::themeOf(this).roles.pill(m_kind);
    return {pair.background, pair.text};
}

KpiCard::KpiCard(const QString &icon, const QString &value, const QString &label, const QColor &color,
                 const QString &tip, QWidget *parent)
    : QFrame(parent)
    , m_icon(icon)
    , m_value(value)
    , m_label(label)
    , m_color(color)
{
    setProperty("card", true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(value + u' ' + label);
    if (!tip.isEmpty())
        platform::ui::setTip(this, tip);
}

void KpiCard::setValue(const QString &value)
{
    m_value = value;
    setAccessibleName(value + u' ' + m_label);
    update();
}

QSize KpiCard::sizeHint() const { return {200, 72}; }

QSize KpiCard::minimumSizeHint() const { return {120, 72}; }

void KpiCard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const platform::ui::Theme theme = platform::ui::themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr int pad = 14, square = 40;
    const QRectF box(pad, (height() - square) / 2.0, square, square);
    painter.setPen(Qt::NoPen);
    painter.setBrush(platform::ui::withAlpha(m_color, theme.dark ? 0.25 : 0.12));
    painter.drawRoundedRect(box, 10, 10);
    platform::ui::paintIcon(painter, box.adjusted(9, 9, -9, -9), m_icon, m_color);
    const int left = pad + square + 12;
    const int textWidth = width() - left - pad;
    QFont valueFont = font();
    valueFont.setPixelSize(20);
    valueFont.setBold(true);
    QFont labelFont = font();
    labelFont.setPixelSize(12);
    const QFontMetrics valueMetrics(valueFont), labelMetrics(labelFont);
    const int top = (height() - valueMetrics.height() - labelMetrics.height()) / 2;
    painter.setFont(valueFont);
    painter.setPen(theme.scheme.onSurface);
    painter.drawText(QRect(left, top, textWidth, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     valueMetrics.elidedText(m_value, Qt::ElideRight, textWidth));
    painter.setFont(labelFont);
    painter.setPen(theme.scheme.onSurfaceVariant);
    painter.drawText(QRect(left, top + valueMetrics.height(), textWidth, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, labelMetrics.elidedText(m_label, Qt::ElideRight, textWidth));
}

QString initials(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const bool keep = QChar::isLetterOrNumber(c) || QChar::isSpace(c);
        cleaned += keep ? QString::fromUcs4(&c, 1) : u" "_s;
    }
    const QStringList words = cleaned.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
        const QString &word = words.at(i);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = graphemes.toNextBoundary();
        result += word.left(end < 0 ? word.size() : end).toUpper();
    }
    return result.isEmpty() ? u"?"_s : result;
}

QColor avatarColor(const QString &name, const platform::ui::Roles &roles)
{
    if (roles.avatars.isEmpty())
        return roles.avatarGrey;
    quint32 h = 0;
    for (const QChar c : lower(name))
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return roles.avatars.at(qsizetype(h % quint32(roles.avatars.size())));
}

QColor AvatarLook::color(const platform::ui::Roles &roles) const
{
    switch (tone) {
    case Tone::grey:
        return roles.avatarGrey;
    case Tone::done:
        return roles.avatarDone;
    case Tone::named:
        break;
    }
    return avatarColor(name, roles);
}

AvatarLook mailAvatarLook(const AppState &state, const MailHeader &header)
{
    if (state.sent.contains(header.id))
        return {AvatarLook::Tone::done, {}, u"check"_s, {}};
    const QString name = displayName(header);
    AvatarLook look{state.isOrder(header) ? AvatarLook::Tone::named : AvatarLook::Tone::grey, name, {}, {}};
    if (AppState::isScan(header.id)) {
        look.icon = header.id.endsWith(u".voice"_s)    ? u"mic"_s
                    : header.id.endsWith(u".repeat"_s) ? u"repeat"_s
                    : header.id.endsWith(u".msg"_s)    ? u"chat_bubble"_s
                                                       : u"photo_camera"_s;
    } else {
        look.initials = initials(name);
    }
    return look;
}

void paintAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, const platform::ui::Roles &roles)
{
    const qreal size = std::min(rect.width(), rect.height());
    const QRectF circle(rect.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(roles));
    painter.drawEllipse(circle);
    if (!look.icon.isEmpty()) {
        // The check of a sent item is 20 px, the source icons 19 px, at the default 40.
        const qreal glyph = look.icon == u"check" ? 20 : 19;
        const QRectF box(circle.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
        platform::ui::paintIcon(painter, box, look.icon, roles.onBrand);
    } else {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(std::lround(size * 0.36))));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(roles.onBrand);
        painter.drawText(circle, Qt::AlignCenter, look.initials);
    }
    painter.restore();
}

QWidget *mailAvatar(const AppState &state, const MailHeader &header, int size)
{
    auto *avatar = new Avatar(mailAvatarLook(state, header), size);
    avatar->setObjectName(u"mailAvatar"_s);
    return avatar;
}

std::pair<QString, PillKind> mailPillOf(const AppState &state, const MailHeader &header)
{
    if (state.sent.contains(header.id))
        return {tr(u"στάλθηκε"_s), PillKind::ok};
    if (!state.isOrder(header))
        return {tr(u"όχι παραγγελία"_s), PillKind::grey};
    if (state.openOrder && state.openOrder->header.id == header.id && state.openOrder->toCheck() > 0)
        return {trf(u"{0} έλεγχος"_s, {QString::number(state.openOrder->toCheck())}), PillKind::warn};
    return {tr(u"νέα"_s), PillKind::blue};
}

Pill *mailPill(const AppState &state, const MailHeader &header)
{
    const auto [text, kind] = mailPillOf(state, header);
    return new Pill(text, kind);
}

QHBoxLayout *closableHeading(const QString &title, const QString &role, std::function<void()> close)
{
    auto *heading = new QHBoxLayout;
    auto *label = new QLabel(title);
    label->setProperty("role", role);
    heading->addWidget(label, 1);
    auto *button = new platform::ui::IconButton(u"close"_s, order_intake::tr(u"Κλείσιμο"_s));
    button->setObjectName(u"close"_s);
    QObject::connect(button, &QToolButton::clicked, button, std::move(close));
    heading->addWidget(button);
    return heading;
}

QString fullTextTip(const QString &text) { return text.trimmed().size() >= 10 ? text : QString(); }

QWidget *fullText(const QString &text, QWidget *child)
{
    const QString tip = fullTextTip(text);
    if (tip.isEmpty())
        return child;
    return platform::ui::setTip(child, tip, std::chrono::milliseconds(600));
}

QString hhmm(const QDateTime &time) { return time.toString(u"HH:mm"_s); }

} // namespace order_intake
