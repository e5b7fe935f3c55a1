#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrel {

// Where a window of `size` goes on a screen whose free area is `room`: at `wanted` when all
// of it fits there, else moved the least that makes all of it visible; on a screen too small
// for it, its top-left corner, where the title bar and the system menu are, stays visible.
QPoint FitOnScreen(QPoint wanted, QSize size, QRect room);

// Places a window whose size is set, before it is shown: its top-left corner at `wanted`, a
// position in the screen's own pixels, which a scale factor does not change as it does Qt's,
// or where FitOnScreen moves it on that screen.
void PlaceWindow(QWidget& window, QPoint wanted);

}  // namespace tavrel
