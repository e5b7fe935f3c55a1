#pragma once

#include <QString>

class QWidget;

namespace tavrel {

// An open-file dialog that keeps the last name confirmed in it.
class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog modally over owner; true when the user confirms a name.
    virtual bool Execute(QWidget* owner) = 0;
    // The full path last confirmed.
    virtual QString FileName() const = 0;
};

}  // namespace tavrel
