#pragma once

#include <QString>
#include <QWidget>

namespace test_support {

// The widget of that name that the window shows: the last one, where a rebuilt
// list or a page below keeps hidden ones of the same name; null when none is shown.
template <typename T = QWidget>
T *shownChild(const QWidget *window, const QString &name)
{
    T *found = nullptr;
    for (T *candidate : window->findChildren<T *>(name)) {
        if (candidate->isVisibleTo(window))
            found = candidate;
    }
    return found;
}

} // namespace test_support
