#pragma once

#include <QString>

namespace tavrel {

// The two kinds of modal box the commands use. Both return when the box is dismissed.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // No icon, one OK button, captioned with the application title. Shown only from inside
    // a command, while its window is busy.
    virtual void ShowMessage(const QString& text) = 0;
    // The error report's box: stop icon, OK, captioned with the application title.
    virtual void ShowError(const QString& text) = 0;
};

}  // namespace tavrel
