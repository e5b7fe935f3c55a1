#include "qt_message_boxes.h"

#include "text_box.h"

namespace tavrel {

void QtMessageBoxes::ShowMessage(const QString& text)
{
    TextBox box(TextBox::Icon::None, text);
    // Modal to no window: it is shown from inside a command, whose window is kept busy and
    // takes no input anyway, and Qt would drop a request to close a window that a modal box
    // blocks, where the busy window holds it back.
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void QtMessageBoxes::ShowError(const QString& text)
{
    TextBox box(TextBox::Icon::Stop, text);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace tavrel
