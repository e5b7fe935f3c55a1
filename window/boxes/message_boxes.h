#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tavrel {

// MessageBoxes shows the two kinds of box the commands use, modal to a window (its transient
// parent), or to the whole program when there is none. Each opens the box and returns at once;
// `closed` runs on the GUI thread once the user has dismissed it.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Shows a box with no icon and one OK button, captioned with the application title.
    virtual void ShowMessage(QWidget* window, const QString& text, std::function<void()> closed) = 0;
    // Shows the error report's box: stop icon, OK, captioned with the application title.
    virtual void ShowError(QWidget* window, const QString& text, std::function<void()> closed) = 0;
};

}  // namespace tavrel
