/*
 * Decides by the receiver's kind: a QWindow must be the window's own handle, a widget the window
 * or a descendant.
 */
#include "platform/part_of_window.h"

#include <QWidget>
#include <QWindow>

namespace tavrel {

bool IsPartOfWindow(const QWidget& window, const QObject* object)
{
    if (object->isWindowType())
        return object == window.windowHandle();
    if (!object->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(object);
    // isAncestorOf stays within one top-level window, so a dialog parented to this window is not
    // part of it.
    return widget == &window || window.isAncestorOf(widget);
}

}  // namespace tavrel
