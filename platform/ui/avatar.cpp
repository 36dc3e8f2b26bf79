#include "platform/ui/avatar.h"

#include "platform/ui/formatting.h"
#include "platform/ui/icons.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace platform::ui {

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

QColor avatarColor(const QString &name, const Roles &roles)
{
    if (roles.avatars.isEmpty())
        return roles.avatarGrey;
    quint32 h = 0;
    for (const QChar c : lower(name))
        h = (h * 31 + c.unicode()) & 0x7FFFFFFFu;
    return roles.avatars.at(qsizetype(h % quint32(roles.avatars.size())));
}

QColor AvatarLook::color(const Roles &roles) const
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

void paintAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, const Roles &roles)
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
        paintIcon(painter, box, look.icon, roles.onBrand);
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

Avatar::Avatar(AvatarLook look, int size, QWidget *parent)
    : QWidget(parent)
    , m_look(std::move(look))
{
    setFixedSize(size, size);
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintAvatar(painter, rect(), m_look, themeOf(this).roles);
}

} // namespace platform::ui
