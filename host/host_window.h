#pragma once

#include <QWidget>

#include <memory>

namespace host {

// The program's one top-level window: it holds the application's root widget.
class HostWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 720;
    static constexpr int defaultX = 10;
    static constexpr int defaultY = 10;

    explicit HostWindow(std::unique_ptr<QWidget> content);
};

} // namespace host
