#pragma once

#include "platform/ui/theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace platform::ui {

// Initials of a name: the first characters of its first two words, upper case; "?" for none.
QString initials(const QString &name);
// One of the theme's avatar colours, always the same for a name whatever its letter case.
QColor avatarColor(const QString &name, const Roles &roles);

// What an avatar shows: a circle holding a white icon (when icon is set) or
// the initials, in the colour of its name, grey, or in the colour of a
// finished item.
struct AvatarLook
{
    enum class Tone { named, grey, done };
    Tone tone = Tone::named;
    QString name;
    QString icon;
    QString initials;

    QColor color(const Roles &roles) const;
};

// Paints the avatar in the square of the rectangle's shorter side (list delegates).
void paintAvatar(QPainter &painter, const QRectF &rect, const AvatarLook &look, const Roles &roles);

// An avatar as a widget of the diameter, in the theme it is shown in.
class Avatar : public QWidget
{
public:
    Avatar(AvatarLook look, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AvatarLook m_look;
};

} // namespace platform::ui
