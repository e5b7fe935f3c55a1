#pragma once

#include <QPoint>

class QWidget;

namespace tavrel {

// Under X11, moves a window's native window to a position in the screen's own pixels; does
// nothing on other platforms.
void MoveX11Window(QWidget& window, QPoint devicePosition);

}  // namespace tavrel
