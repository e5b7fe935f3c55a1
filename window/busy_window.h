#pragma once

#include "busy_pointer.h"

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace tavrel {

// Keeps a window alive while a long command runs on its thread: for the lifetime of this
// object the user's input to the window (clicks, keys, drags) is dropped, not queued for
// later, and the pointer over it is the busy one, while KeepAlive lets it repaint. A request
// to close the window is held back: KeepAlive then throws RunCancelled, and the window closes
// when this object ends. Other windows, such as message boxes the command shows, take input
// as usual.
class BusyWindow : public QObject {
public:
    explicit BusyWindow(QWidget& window);
    ~BusyWindow() override;

    // Handles pending events, at most once per the engine's kKeepAliveInterval, at which the
    // engine also calls it while it waits; throws RunCancelled once
    // the window has been asked to close.
    void KeepAlive();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    BusyPointer pointer_;
    QElapsedTimer sinceEvents_;
    bool closeRequested_ = false;
};

}  // namespace tavrel
