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

// The tooltip that shows a possibly cut text whole: the untrimmed text from 10
// characters after trimming, else none (empty).
QString fullTextTip(const QString &text);
// The child with that tooltip (600 ms wait), or the child as it was.
QWidget *fullText(const QString &text, QWidget *child);

} // namespace platform::ui
