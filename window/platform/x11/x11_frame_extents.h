#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace tavrel {

// Under X11, returns the widths of the frame a window manager puts around `window`
// (_NET_FRAME_EXTENTS), in the screen's pixels. Before the window is mapped the manager is asked
// for them where it says it answers such requests (_NET_REQUEST_FRAME_EXTENTS), and given a moment
// to. Returns none on other platforms, with no window manager, or when it has not told them yet.
std::optional<QMargins> X11FrameExtents(QWidget& window);

// Under X11, calls `told` once, with the frame extents the window manager sets on `window` next,
// as it does when it maps it, and then ends; the window owns it. Does nothing on other platforms.
class X11FrameWatch : public QObject, public QAbstractNativeEventFilter {
public:
    X11FrameWatch(QWidget& window, std::function<void(QMargins)> told);
    ~X11FrameWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t id_ = 0;
    std::uint32_t extents_ = 0;  // holds the atom _NET_FRAME_EXTENTS
    std::function<void(QMargins)> told_;
};

}  // namespace tavrel
