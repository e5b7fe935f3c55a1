#include "platform/x11/x11_position.h"

#include "platform/x11/x11_atoms.h"

#include <QWidget>

#include <cstdint>

namespace tavrel {

void MoveX11Window(QWidget& window, QPoint devicePosition)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return;
    // X11 takes the coordinates as 32-bit values that it reads back as signed.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(devicePosition.x()),
                                    static_cast<std::uint32_t>(devicePosition.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window.winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(devicePosition);
#endif
}

}  // namespace tavrel
