#include "screen_placement.h"

#include "x11_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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

}  // namespace

QPoint FitOnScreen(QPoint wanted, QSize size, QRect room)
{
    const int left = std::max(std::min(wanted.x(), room.x() + room.width() - size.width()), room.x());
    const int top = std::max(std::min(wanted.y(), room.y() + room.height() - size.height()), room.y());
    return {left, top};
}

void PlaceWindow(QWidget& window, QPoint wanted)
{
    QScreen& screen = ScreenAt(wanted);
    const qreal ratio = screen.devicePixelRatio();
    const QSize size = (QSizeF(window.frameGeometry().size()) * ratio).toSize();
    const QPoint place = FitOnScreen(wanted, size, DeviceRect(screen, screen.availableGeometry()));
    const QPoint corner = screen.geometry().topLeft();
    window.move(corner + (QPointF(place - corner) / ratio).toPoint());
    // Qt's positions are whole scaled pixels, which miss most device pixels at a fractional
    // scale; where the window system lets us, the window goes to the very pixel.
    MoveX11Window(window, place);
}

}  // namespace tavrel
