#pragma once

#include <QStringView>

#include <array>

namespace order_intake {

// The Material icons the order-intake screens draw, by the pictures they show:
// the navigation (inbox, statistics, assistant, settings), the figures, the
// banners, the item sources of avatars and of the new-order sheet, and the
// controls of the order page. A test checks the fonts can draw every one.
inline constexpr std::array<QStringView, 53> screenIcons{
    u"inbox", u"bar_chart", u"smart_toy", u"settings", u"add", u"refresh", u"search", u"clear", u"close",
    u"arrow_back", u"check", u"mic", u"repeat", u"chat_bubble", u"photo_camera", u"language",
    u"mark_email_unread", u"mark_email_read", u"task_alt", u"rule", u"bolt", u"system_update", u"rocket_launch",
    u"error_outline", u"info_outline", u"attach_file", u"chevron_right", u"link", u"scanner", u"photo_library",
    u"picture_as_pdf", u"content_paste", u"block", u"history", u"local_shipping", u"verified", u"warning_amber",
    u"share", u"storage", u"send", u"swap_horiz", u"delete_outline", u"dark_mode", u"light_mode", u"upload_file",
    u"help_outline", u"more_horiz", u"edit", u"remove_circle_outline", u"backup", u"restore", u"upload",
    u"cloud_download",
};

} // namespace order_intake
