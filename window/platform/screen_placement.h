#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrel {

// Returns where the client area of a window of `size`, in a frame of widths `frame`, goes on a
// screen whose free area is `room`: the frame's top-left corner at `wanted` when the whole frame
// fits there, a window's position being its frame's, else moved the least that makes the whole
// frame visible; on a screen too small for it, the frame's top-left corner, where the title bar
// and the system menu are, stays visible.
QPoint FitOnScreen(QPoint wanted, QSize size, QMargins frame, QRect room);

// Returns where the client area of a window of `size`, in a frame of widths `frame`, goes for
// the whole frame to be centred on a screen whose free area is `room`, its top edge kept on it.
QPoint CentreOnScreen(QSize size, QMargins frame, QRect room);

// Places a window whose size is set, before it is shown: its frame's top-left corner at
// `wanted` (the client area's, where no window manager frames it), a position in the screen's
// own pixels, which a scale factor does not change as it
// does Qt's, or where FitOnScreen moves it on that screen, counting the frame the window
// manager reports. Under Wayland the compositor places windows, and this does nothing.
void PlaceWindow(QWidget& window, QPoint wanted);

// Centres a window whose size is set, before it is shown, by its frame (CentreOnScreen) on its
// screen, counting the frame as PlaceWindow does; without a window manager the client area is
// the frame. Does nothing under Wayland.
void CentreWindow(QWidget& window);

}  // namespace tavrel
