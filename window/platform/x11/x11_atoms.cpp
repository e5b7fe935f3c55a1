/*
 * Gives access to the X server over the connection Qt already holds. A null connection means the
 * program doesn't run on X11.
 */
#include "platform/x11/x11_atoms.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

namespace tavrel {

#if QT_CONFIG(xcb)
xcb_connection_t* X11Connection()
{
    // The offscreen platform offers the interface too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr)
        return nullptr;
    return x11->connection();
}

void X11Unmap(WId window)
{
    if (xcb_connection_t* connection = X11Connection()) {
        xcb_unmap_window(connection, static_cast<xcb_window_t>(window));
        // XCB queues requests; without the flush the window could stay on screen until something
        // else sends them.
        xcb_flush(connection);
    }
}

std::uint32_t X11Atom(xcb_connection_t* connection, std::string_view name)
{
    // XCB allocates the reply with malloc and leaves freeing it to the caller. Waiting for it
    // takes a round trip to the server.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : 0;
}
#endif

}  // namespace tavrel
