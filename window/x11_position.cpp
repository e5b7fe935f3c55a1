#include "x11_position.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdint>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tavrel {

void MoveX11Window(QWidget& window, QPoint devicePosition)
{
#if QT_CONFIG(xcb)
    // The offscreen platform offers the interface too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr || x11->connection() == nullptr)
        return;
    // X11 takes the coordinates as 32-bit values that it reads back as signed.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(devicePosition.x()),
                                    static_cast<std::uint32_t>(devicePosition.y())};
    xcb_configure_window(x11->connection(), static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(x11->connection());
#else
    Q_UNUSED(window);
    Q_UNUSED(devicePosition);
#endif
}

}  // namespace tavrel
