#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

namespace tavrel {

// PathDrops handles drops on the path boxes: one dropped local file, not a folder, replaces a
// box's whole text with its path; anything else is refused, so a box never takes in a URL's
// text. The file is only referred to: a drop that offers neither copying nor linking (a move)
// is refused too, so the source never deletes it.
class PathDrops : public QObject {
public:
    // `dropped` runs after a box took a path.
    PathDrops(QObject* parent, std::function<void(QLineEdit& box)> dropped);

    void Take(QLineEdit& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QLineEdit&)> dropped_;
};

}  // namespace tavrel
