#pragma once

#include "busy_pointer.h"

#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace tavrel {

// Keeps a window alive while a long command runs on its thread: for the lifetime of this
// object the user's input to the window (clicks, keys, drags) is dropped, not queued for
// later, the pointer over it is the busy one and closing it is refused, while KeepAlive lets
// it repaint. Other windows, such as message boxes the command shows, take input as usual.
class BusyWindow : public QObject {
public:
    explicit BusyWindow(QWidget& window);
    ~BusyWindow() override;

    // Handles pending events, at most once per kKeepAliveInterval.
    void KeepAlive();

    static constexpr qint64 kKeepAliveInterval = 30;  // milliseconds

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    BusyPointer pointer_;
    QElapsedTimer sinceEvents_;
};

}  // namespace tavrel
