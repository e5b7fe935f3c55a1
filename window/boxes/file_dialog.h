#pragma once

#include <QString>

class QWidget;

namespace tavrel {

// FileDialog is an open-file dialog that keeps the last name confirmed in it.
class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Shows the dialog modally over owner; returns true when the user confirms a name.
    virtual bool Execute(QWidget* owner) = 0;
    // Returns the full path last confirmed.
    virtual QString FileName() const = 0;
};

}  // namespace tavrel
