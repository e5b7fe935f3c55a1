#pragma once

#include "boxes/message_boxes.h"

namespace tavrel {

// Implements MessageBoxes with TextBox: a box is centred on the screen, the text wrapped to half
// its width.
class QtMessageBoxes : public MessageBoxes {
public:
    void ShowMessage(QWidget* window, const QString& text, std::function<void()> closed) override;
    void ShowError(QWidget* window, const QString& text, std::function<void()> closed) override;
};

}  // namespace tavrel
