#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavrel {

// The two kinds of box the commands use, modal to a window (its transient parent), or to the
// whole program when there is none. Each opens the box and returns at once; `closed` runs on
// the GUI thread once the user has dismissed it.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // No icon, one OK button, captioned with the application title.
    virtual void ShowMessage(QWidget* window, const QString& text, std::function<void()> closed) = 0;
    // The error report's box: stop icon, OK, captioned with the application title.
    virtual void ShowError(QWidget* window, const QString& text, std::function<void()> closed) = 0;
};

}  // namespace tavrel
