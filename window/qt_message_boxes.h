#pragma once

#include "message_boxes.h"

namespace tavrel {

// MessageBoxes as TextBox: centred on the screen, the text wrapped to half its width.
class QtMessageBoxes : public MessageBoxes {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
};

}  // namespace tavrel
