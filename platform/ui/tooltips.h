#pragma once

#include <QString>

#include <chrono>

class QWidget;

namespace platform::ui {

// How long the pointer rests on a control before its tooltip shows, and how
// long the tooltip stays.
inline constexpr std::chrono::milliseconds tipWait{450};
inline constexpr std::chrono::milliseconds tipShown{6000};

// Gives the widget the tooltip text, shown after the wait (at least tipWait)
// for tipShown; an empty text removes it. Returns the widget.
QWidget *setTip(QWidget *widget, const QString &text, std::chrono::milliseconds wait = tipWait);

} // namespace platform::ui
