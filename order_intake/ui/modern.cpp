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

} // namespace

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

QWidget *mailAvatar(const AppState &state, const MailHeader &header, int size)
{
    auto *avatar = new platform::ui::Avatar(mailAvatarLook(state, header), size);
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

} // namespace order_intake
