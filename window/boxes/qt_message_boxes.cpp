#include "boxes/qt_message_boxes.h"

#include "boxes/text_box.h"

namespace tavrel {

namespace {

void Open(TextBox::Icon icon, QWidget* window, const QString& text, std::function<void()> closed)
{
    // The box is owned by its window, or by itself where there is none, until it is dismissed.
    auto* box = new TextBox(icon, text, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is modal to its window alone: the user's input to that window waits, and a window
    // manager keeps the box above it and hands it the window's focus.
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    box->open();
}

}  // namespace

void QtMessageBoxes::ShowMessage(QWidget* window, const QString& text, std::function<void()> closed)
{
    Open(TextBox::Icon::None, window, text, std::move(closed));
}

void QtMessageBoxes::ShowError(QWidget* window, const QString& text, std::function<void()> closed)
{
    Open(TextBox::Icon::Stop, window, text, std::move(closed));
}

}  // namespace tavrel
