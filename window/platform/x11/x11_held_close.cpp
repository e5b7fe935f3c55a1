/*
 * Picks one window's close request out of the application's native event stream and turns it into
 * a callback. The constructor records the window id and atoms before installing the filter, which
 * compares client messages against them and leaves the rest to Qt.
 */
#include "platform/x11/x11_held_close.h"

#include "platform/x11/x11_atoms.h"

#include <QCoreApplication>
#include <QWidget>

namespace tavrel {

X11HeldClose::X11HeldClose(QWidget& window, std::function<void()> requested) : requested_(std::move(requested))
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return;
    window_ = static_cast<std::uint32_t>(window.winId());
    protocols_ = X11Atom(connection, "WM_PROTOCOLS");
    deleteWindow_ = X11Atom(connection, "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    Q_UNUSED(window);
#endif
}

X11HeldClose::~X11HeldClose()
{
    // Qt ignores this when the filter was never installed, as after the constructor's early return
    // without a connection.
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11HeldClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#if QT_CONFIG(xcb)
    const auto* client = X11EventOf<xcb_client_message_event_t>(eventType, message, XCB_CLIENT_MESSAGE);
    // Other protocols, such as WM_TAKE_FOCUS, share this message type and differ in data32[0], so
    // they still reach Qt.
    if (client == nullptr || client->window != window_ || client->format != 32 || client->type != protocols_ ||
        client->data.data32[0] != deleteWindow_)
        return false;
    requested_();
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

}  // namespace tavrel
