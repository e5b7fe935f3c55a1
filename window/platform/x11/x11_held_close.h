#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace tavrel {

// Under X11, Qt drops a window manager's request to close a window that a modal box blocks.
// For the lifetime of this object such a request to `window` is taken before Qt sees it and
// handed to `requested`, so that the window can close once the box is gone. Does nothing on
// other platforms.
class X11HeldClose : public QAbstractNativeEventFilter {
public:
    X11HeldClose(QWidget& window, std::function<void()> requested);
    ~X11HeldClose() override;
    X11HeldClose(const X11HeldClose&) = delete;
    X11HeldClose& operator=(const X11HeldClose&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::uint32_t window_ = 0;
    std::uint32_t protocols_ = 0;  // these hold the atoms WM_PROTOCOLS and WM_DELETE_WINDOW
    std::uint32_t deleteWindow_ = 0;
    std::function<void()> requested_;
};

}  // namespace tavrel
