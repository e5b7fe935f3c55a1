#pragma once

#include <QByteArray>
#include <QtGui/qwindowdefs.h>
#include <QtGui/qtguiglobal.h>

#include <cstdint>
#include <string_view>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tavrel {

#if QT_CONFIG(xcb)
// Returns Qt's connection to the X server, or none on other platforms, the offscreen one included.
xcb_connection_t* X11Connection();

// Takes a window off the screen at once, behind Qt's back: Qt still takes it for shown, so
// that closing it afterwards ends the program as closing a shown window does.
void X11Unmap(WId window);

// Returns the atom of a name, or 0 when the server cannot give it.
std::uint32_t X11Atom(xcb_connection_t* connection, std::string_view name);

// Returns what a native event filter is given, as an X event of `type`, or none when it is
// something else.
template <typename Event>
const Event* X11EventOf(const QByteArray& eventType, void* message, std::uint8_t type)
{
    if (eventType != "xcb_generic_event_t" ||
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) != type)
        return nullptr;
    return static_cast<const Event*>(message);
}
#endif

}  // namespace tavrel
