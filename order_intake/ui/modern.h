#pragma once

#include "platform/ui/avatar.h"
#include "platform/ui/chips.h"
#include "platform/ui/figure_tile.h"
#include "platform/ui/formatting.h"
#include "platform/ui/theme.h"
#include "platform/ui/tooltips.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <utility>

class QHBoxLayout;
class QPainter;

namespace order_intake {

class AppState;
struct MailHeader;

using platform::ui::AvatarLook;
using platform::ui::KpiCard;
using platform::ui::Pill;
using platform::ui::PillKind;
using platform::ui::avatarColor;
using platform::ui::fullText;
using platform::ui::fullTextTip;
using platform::ui::hhmm;
using platform::ui::initials;
using platform::ui::paintAvatar;

// What the avatar of a listed item shows.
AvatarLook mailAvatarLook(const AppState &state, const MailHeader &header);
// The avatar of a listed item as a widget of the diameter.
QWidget *mailAvatar(const AppState &state, const MailHeader &header, int size = 40);

// The status label of a listed item: text and kind.
std::pair<QString, PillKind> mailPillOf(const AppState &state, const MailHeader &header);
Pill *mailPill(const AppState &state, const MailHeader &header);


// A dialog's heading line: the title in the label role's style ("title",
// "subtitle") and, at its end, a close button ("Κλείσιμο") that runs close.
QHBoxLayout *closableHeading(const QString &title, const QString &role, std::function<void()> close);

} // namespace order_intake
