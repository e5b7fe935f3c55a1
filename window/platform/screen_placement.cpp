#include "platform/screen_placement.h"

#include "platform/x11/x11_frame_extents.h"
#include "platform/x11/x11_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

namespace tavrel {

namespace {

// Returns a screen's area in its own pixels. Qt scales a screen's areas about the screen's corner,
// which the scaling leaves where it is.
QRect DeviceRect(const QScreen& screen, const QRect& rect)
{
    const QPoint corner = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    return {corner + (QPointF(rect.topLeft() - corner) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize()};
}

QScreen& ScreenAt(QPoint devicePosition)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto found = std::find_if(screens.begin(), screens.end(), [&](const QScreen* screen) {
        return DeviceRect(*screen, screen->geometry()).contains(devicePosition);
    });
    return found != screens.end() ? **found : *QGuiApplication::primaryScreen();
}

QSize DeviceSize(const QScreen& screen, QSize size)
{
    return (QSizeF(size) * screen.devicePixelRatio()).toSize();
}

void MoveClientArea(QWidget& window, QPoint place)
{
    QScreen& screen = ScreenAt(place);
    const QPoint corner = screen.geometry().topLeft();
    const QPoint logical = corner + (QPointF(place - corner) / screen.devicePixelRatio()).toPoint();
    window.move(logical);
    // The native window moves now, not when the window is shown, so that the move below stays.
    if (QWindow* native = window.windowHandle())
        native->setPosition(logical);
    // Qt's positions are whole scaled pixels, which miss most device pixels at a fractional
    // scale; where the window system lets us, the window goes to the very pixel.
    MoveX11Window(window, place);
}

// Moves a window whose size is set, before it is shown, to where `where` puts its client area
// inside a frame of the widths it is given, in the screen's pixels.
void Place(QWidget& window, const std::function<QPoint(QMargins frame)>& where)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The native window exists from here on: its frame can be asked for, and a move of it is
    // one of its client area, whatever the window manager's frame.
    window.winId();
    const QPoint placed = where(X11FrameExtents(window).value_or(QMargins()));
    MoveClientArea(window, placed);
    // Where a window manager tells the frame only once it maps the window, the window is moved
    // then, once.
    new X11FrameWatch(window, [&window, where, placed](QMargins frame) {
        if (const QPoint corrected = where(frame); corrected != placed)
            MoveClientArea(window, corrected);
    });
}

}  // namespace

QPoint FitOnScreen(QPoint wanted, QSize size, QMargins frame, QRect room)
{
    const QSize whole = size.grownBy(frame);
    const int left = std::max(std::min(wanted.x(), room.x() + room.width() - whole.width()), room.x());
    const int top = std::max(std::min(wanted.y(), room.y() + room.height() - whole.height()), room.y());
    return {left + frame.left(), top + frame.top()};
}

QPoint CentreOnScreen(QSize size, QMargins frame, QRect room)
{
    QRect whole(QPoint(), size.grownBy(frame));
    whole.moveCenter(room.center());
    whole.moveTop(std::max(whole.top(), room.top()));  // this keeps the title bar within reach
    return whole.topLeft() + QPoint(frame.left(), frame.top());
}

void PlaceWindow(QWidget& window, QPoint wanted)
{
    Place(window, [&window, wanted](QMargins frame) {
        QScreen& screen = ScreenAt(wanted);
        return FitOnScreen(wanted, DeviceSize(screen, window.size()), frame,
                           DeviceRect(screen, screen.availableGeometry()));
    });
}

void CentreWindow(QWidget& window)
{
    Place(window, [&window](QMargins frame) {
        QScreen& screen = *window.screen();
        return CentreOnScreen(DeviceSize(screen, window.size()), frame, DeviceRect(screen, screen.availableGeometry()));
    });
}

}  // namespace tavrel
