#pragma once

#include <QtGui/qtguiglobal.h>

#include <cstdint>
#include <string_view>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace tavrel {

#if QT_CONFIG(xcb)
// Qt's connection to the X server; none on other platforms, the offscreen one included.
xcb_connection_t* X11Connection();

// The atom of a name, 0 when the server cannot give it.
std::uint32_t X11Atom(xcb_connection_t* connection, std::string_view name);
#endif

}  // namespace tavrel
