#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace tavrel {

// Shows the busy pointer over a window, its boxes and buttons included, for the lifetime of
// this object; each widget gets its own pointer back afterwards. Other windows keep theirs.
class BusyPointer {
public:
    explicit BusyPointer(QWidget& window);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    struct Kept {
        QPointer<QWidget> widget;
        std::optional<QCursor> cursor;  // it is none when the widget showed its parent's
    };
    std::vector<Kept> kept_;
};

}  // namespace tavrel
