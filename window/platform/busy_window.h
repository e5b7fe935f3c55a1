#pragma once

#include "platform/busy_pointer.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace tavrel {

// Keeps a window busy while a command runs on a worker thread: for the lifetime of this object
// the user's input to the window (clicks, keys, drags) is dropped, not queued for later, and
// the pointer over it is the busy one until EndPointer. The window goes on repainting, and
// other windows, such as message boxes the command shows, take input as usual. Escape pressed
// in the window while the command works calls `cancel`.
class BusyWindow : public QObject {
public:
    BusyWindow(QWidget& window, std::function<void()> cancel);
    ~BusyWindow() override;

    // The command's work is over (it waits on a box, or has ended): the usual pointers return,
    // while the window still takes no input.
    void EndPointer();
    // Says whether the command still works: EndPointer has not been called.
    bool Working() const { return pointer_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void()> cancel_;
    std::optional<BusyPointer> pointer_;
};

}  // namespace tavrel
