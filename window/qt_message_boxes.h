#pragma once

#include "message_boxes.h"

namespace tavrel {

// MessageBoxes as QMessageBox, centred on the screen, text wrapped to half the screen's width.
class QtMessageBoxes : public MessageBoxes {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
};

}  // namespace tavrel
