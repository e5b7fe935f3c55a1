#pragma once

class QObject;
class QWidget;

namespace tavrel {

// Returns true for the window itself, a widget inside it and the window's QWindow: everything
// an event for that window can be sent to.
bool IsPartOfWindow(const QWidget& window, const QObject* object);

}  // namespace tavrel
