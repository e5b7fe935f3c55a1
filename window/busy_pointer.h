#pragma once

#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace tavrel {

// The busy pointer over a window, its boxes and buttons included, for the lifetime of this
// object; each widget gets its own pointer back afterwards. Other windows keep theirs.
class BusyPointer {
public:
    explicit BusyPointer(QWidget& window);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    struct Kept {
        QPointer<QWidget> widget;
        std::optional<QCursor> cursor;  // none when it showed its parent's
    };
    std::vector<Kept> kept_;
};

}  // namespace tavrel
