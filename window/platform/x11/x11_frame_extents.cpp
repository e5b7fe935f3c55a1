/*
 * Finds the widths of the frame a window manager puts around a window. X11FrameExtents reads them
 * from a window property and, for a window not yet visible, sends the manager a request and polls
 * until an answer or a deadline. X11FrameWatch instead waits in the native event stream for the
 * property to be set, reports it and deletes itself. Both read through ReadExtents, and both do
 * nothing without an X11 connection.
 */
#include "platform/x11/x11_frame_extents.h"

#include "platform/x11/x11_atoms.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

namespace tavrel {

namespace {

// A window manager answers a request for the extents at once; this is for a busy machine.
constexpr std::chrono::milliseconds kAnswerTime{150};
// Within the 150 ms of kAnswerTime this allows about 30 reads.
constexpr std::chrono::milliseconds kPolling{5};

#if QT_CONFIG(xcb)
using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Blocks for the server's answer and returns an owned reply, null on an error. `longs` limits the
// length in units of 32 bits.
Reply Property(xcb_connection_t* connection, std::uint32_t window, std::uint32_t atom, std::uint32_t type,
               std::uint32_t longs)
{
    return {xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, atom, type, 0, longs), nullptr),
            &std::free};
}

std::optional<QMargins> ReadExtents(xcb_connection_t* connection, std::uint32_t window, std::uint32_t atom)
{
    // Four 32-bit values make the 16 bytes checked below. A property that isn't set comes back
    // with format 0 and so counts as not told.
    const Reply reply = Property(connection, window, atom, XCB_ATOM_CARDINAL, 4);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // QMargins takes left, top, right, bottom, so the values 1, 2, 30, 4 become QMargins(1, 30, 2,
    // 4).
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The property holds left, right, top, bottom.
    return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                    static_cast<int>(value[3]));
}

// Looks for `request` among the features the manager lists on the root window. Without this check,
// a manager that doesn't know the request would cost the full wait.
bool ManagerAnswers(xcb_connection_t* connection, std::uint32_t root, std::uint32_t request)
{
    const Reply reply = Property(connection, root, X11Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four; an empty list makes both ends equal, and
    // nothing is found.
    const auto* end = atoms + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, end, request) != end;
}
#endif

}  // namespace

std::optional<QMargins> X11FrameExtents(QWidget& window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return std::nullopt;
    // winId creates the native window if there is none yet, so there is an id to ask about.
    const auto id = static_cast<std::uint32_t>(window.winId());
    const std::uint32_t extents = X11Atom(connection, "_NET_FRAME_EXTENTS");
    // Once the window is mapped the manager has told them, or will in its own time.
    if (std::optional<QMargins> known = ReadExtents(connection, id, extents); known || window.isVisible())
        return known;
    const std::uint32_t request = X11Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // The first screen's root is only the fallback; the tree query gives the root the window is
    // really under.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::uint32_t root = screen->root;
    if (const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
        tree)
        root = tree->root;
    if (!ManagerAnswers(connection, root, request))
        return std::nullopt;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The event goes to the root with the substructure masks, because that is where a window
    // manager listens for such requests.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    // Reading before looking at the clock gives at least one read however late the thread runs.
    // The calling thread is blocked meanwhile.
    for (;;) {
        if (std::optional<QMargins> told = ReadExtents(connection, id, extents))
            return told;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPolling);
    }
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

X11FrameWatch::X11FrameWatch(QWidget& window, std::function<void(QMargins)> told)
    : QObject(&window), told_(std::move(told))
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = X11Connection();
    // Without a connection `told` is never called, and the object stays until the window deletes
    // it.
    if (connection == nullptr)
        return;
    id_ = static_cast<std::uint32_t>(window.winId());
    extents_ = X11Atom(connection, "_NET_FRAME_EXTENTS");
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

X11FrameWatch::~X11FrameWatch()
{
    // This also runs when the constructor installed nothing; Qt then ignores the call.
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11FrameWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#if QT_CONFIG(xcb)
    const auto* change = X11EventOf<xcb_property_notify_event_t>(eventType, message, XCB_PROPERTY_NOTIFY);
    if (change == nullptr || change->window != id_ || change->atom != extents_ || change->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    if (xcb_connection_t* connection = X11Connection())
        if (const std::optional<QMargins> told = ReadExtents(connection, id_, extents_); told && told_) {
            // told_ is emptied before the call, so another change arriving during the callback, or
            // before the deletion, isn't reported again.
            std::exchange(told_, nullptr)(*told);
            // The object is still in use by the running filter call, so its deletion waits for the
            // event loop.
            deleteLater();
        }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False leaves the event to Qt, which needs property changes for its own state.
    return false;
}

}  // namespace tavrel
