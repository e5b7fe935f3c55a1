#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrel {

// Where the client area of a window of `size`, in a frame of widths `frame`, goes on a screen
// whose free area is `room`: at `wanted` when the whole frame fits there, else moved the least
// that makes the whole frame visible; on a screen too small for it, the frame's top-left
// corner, where the title bar and the system menu are, stays visible.
QPoint FitOnScreen(QPoint wanted, QSize size, QMargins frame, QRect room);

// Places a window whose size is set, before it is shown: its client area's top-left corner at
// `wanted`, a position in the screen's own pixels, which a scale factor does not change as it
// does Qt's, or where FitOnScreen moves it on that screen, counting the frame the window
// manager reports. Under Wayland the compositor places windows, and this does nothing.
void PlaceWindow(QWidget& window, QPoint wanted);

}  // namespace tavrel
