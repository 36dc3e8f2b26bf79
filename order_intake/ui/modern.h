#pragma once

#include "platform/ui/chips.h"
#include "platform/ui/theme.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

#include <functional>
#include <utility>

class QHBoxLayout;
class QPainter;

namespace order_intake {

class AppState;
struct MailHeader;

using platform::ui::PillKind;

// A status label in the colours of its kind.
class Pill : public platform::ui::Pill
{
    Q_OBJECT

public:
    Pill(const QString &text, PillKind kind, QWidget *parent = nullptr);

    PillKind kind() const { return m_kind; }
    void setKind(PillKind kind);

protected:
    std::pair<QColor, QColor> colours() const override;

private:
    PillKind m_kind;
};

// A figure tile: the icon on a square tinted with the accent colour, then the
// value (bold) over its label (one line, elided). The tip, when given, is the
// tooltip of the whole card.
class KpiCard : public QFrame
{
    Q_OBJECT

public:
    KpiCard(const QString &icon, const QString &value, const QString &label, const QColor &color,
            const QString &tip = {}, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QString label() const { return m_label; }
    void setValue(const QString &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QString m_value;
    QString m_label;
    QColor m_color;
};

// Initials of a name: the first characters of its first two words, upper case; "?" for none.
QString initials(const QString &name);
// One of the theme's avatar colours, always the same for a name whatever its letter case.
QColor avatarColor(const QString &name, const platform::ui::Roles &roles);

// What the avatar of a listed item shows: a circle holding a white icon (when
// icon is set) or the initials, in the colour of its name, grey, or in the
// sure colour for a finished item.
struct AvatarLook
{
    enum class Tone { named, grey, done };
    Tone tone = Tone::named;
    QString name;
    QString icon;
    QString initials;

    QColor color(const platform::ui::Roles &roles) const;
};

AvatarLook mailAvatarLook(const AppState &state, const MailHeader &header);
// Paints the avatar in the square of the rectangle's shorter side (list delegates).
void paintAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, const platform::ui::Roles &roles);
// The avatar of a listed item as a widget of the diameter.
QWidget *mailAvatar(const AppState &state, const MailHeader &header, int size = 40);

// The status label of a listed item: text and kind.
std::pair<QString, PillKind> mailPillOf(const AppState &state, const MailHeader &header);
Pill *mailPill(const AppState &state, const MailHeader &header);

// The tooltip that shows a possibly cut text whole: the untrimmed text from 10
// characters after trimming, else none (empty).
QString fullTextTip(const QString &text);
// The child with that tooltip (600 ms wait), or the child as it was.
QWidget *fullText(const QString &text, QWidget *child);

// A dialog's heading line: the title in the label role's style ("title",
// "subtitle") and, at its end, a close button ("Κλείσιμο") that runs close.
QHBoxLayout *closableHeading(const QString &title, const QString &role, std::function<void()> close);

// "07:05": the hour and minute, two digits each.
QString hhmm(const QDateTime &time);

} // namespace order_intake
