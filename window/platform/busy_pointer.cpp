#include "platform/busy_pointer.h"

namespace tavrel {

BusyPointer::BusyPointer(QWidget& window)
{
    // A widget's own pointer (an edit box's text beam) wins over its parent's: set it on each.
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        kept_.push_back({widget, widget->testAttribute(Qt::WA_SetCursor) ? std::optional(widget->cursor())
                                                                          : std::nullopt});
        widget->setCursor(Qt::WaitCursor);
    }
}

BusyPointer::~BusyPointer()
{
    for (const Kept& kept : kept_) {
        if (!kept.widget)
            continue;
        if (kept.cursor)
            kept.widget->setCursor(*kept.cursor);
        else
            kept.widget->unsetCursor();
    }
}

}  // namespace tavrel
