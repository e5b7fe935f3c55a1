#pragma once

#include <cstdint>

class QProgressBar;
class QWidget;

namespace tavrel {

// TProgressBar is a horizontal progress bar with 64-bit range and position. A position outside
// the range is clamped into it (so position 0 under minimum 1 shows an empty bar); a range wider
// than the widget's int is scaled down; the widget is touched only when its drawn value changes.
class TProgressBar {
public:
    // kMin is the minimum, which no command changes.
    static constexpr std::int64_t kMin = 1;

    explicit TProgressBar(QWidget* parent);

    std::int64_t Min() const { return min_; }
    std::int64_t Max() const { return max_; }
    std::int64_t Position() const { return position_; }
    std::int64_t Step() const { return step_; }

    void SetMax(std::int64_t max);
    void SetPosition(std::int64_t position);
    // Advances the position by `count` steps at once.
    void StepIt(std::int64_t count = 1);

    QProgressBar* Widget() const { return bar_; }

private:
    void SetRange(std::int64_t min, std::int64_t max);
    void Draw();

    QProgressBar* bar_;  // its Qt parent owns it
    std::int64_t min_ = kMin;
    std::int64_t max_ = 100;
    std::int64_t position_ = 1;
    std::int64_t step_ = 1;
    int shift_ = 0;  // widget units are (position - min) >> shift_
};

}  // namespace tavrel
