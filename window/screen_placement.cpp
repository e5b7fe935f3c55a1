#include "screen_placement.h"

#include "x11_frame_extents.h"
#include "x11_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace tavrel {

namespace {

// A screen's area in its own pixels. Qt scales a screen's areas about the screen's corner,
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

// The client area's place on the screen at `wanted`, in the screen's pixels.
QPoint ClientPlace(const QWidget& window, QPoint wanted, QMargins frame)
{
    QScreen& screen = ScreenAt(wanted);
    const QSize size = (QSizeF(window.size()) * screen.devicePixelRatio()).toSize();
    return FitOnScreen(wanted, size, frame, DeviceRect(screen, screen.availableGeometry()));
}

void MoveClientArea(QWidget& window, QPoint place)
{
    QScreen& screen = ScreenAt(place);
    const QPoint corner = screen.geometry().topLeft();
    const QPoint logical = corner + (QPointF(place - corner) / screen.devicePixelRatio()).toPoint();
    window.move(logical);
    // Now, not when the window is shown, so that the move below stays.
    if (QWindow* native = window.windowHandle())
        native->setPosition(logical);
    // Qt's positions are whole scaled pixels, which miss most device pixels at a fractional
    // scale; where the window system lets us, the window goes to the very pixel.
    MoveX11Window(window, place);
}

}  // namespace

QPoint FitOnScreen(QPoint wanted, QSize size, QMargins frame, QRect room)
{
    const QSize whole = size.grownBy(frame);
    const int left = std::max(std::min(wanted.x() - frame.left(), room.x() + room.width() - whole.width()), room.x());
    const int top = std::max(std::min(wanted.y() - frame.top(), room.y() + room.height() - whole.height()), room.y());
    return {left + frame.left(), top + frame.top()};
}

void PlaceWindow(QWidget& window, QPoint wanted)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // The native window exists from here on: its frame can be asked for, and a move of it is
    // one of its client area, whatever the window manager's frame.
    window.winId();
    const QPoint placed = ClientPlace(window, wanted, X11FrameExtents(window).value_or(QMargins()));
    MoveClientArea(window, placed);
    // A window manager that tells the frame only once it maps the window: moved then, once.
    new X11FrameWatch(window, [&window, wanted, placed](QMargins frame) {
        if (const QPoint corrected = ClientPlace(window, wanted, frame); corrected != placed)
            MoveClientArea(window, corrected);
    });
}

}  // namespace tavrel
