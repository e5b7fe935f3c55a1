#include "form/progress_bar.h"

#include <QProgressBar>

#include <algorithm>
#include <limits>

namespace tavrel {

TProgressBar::TProgressBar(QWidget* parent) : bar_(new QProgressBar(parent))
{
    bar_->setTextVisible(false);
    bar_->setFocusPolicy(Qt::NoFocus);
    SetRange(min_, max_);
}

void TProgressBar::SetMax(std::int64_t max)
{
    SetRange(min_, max);
}

void TProgressBar::SetPosition(std::int64_t position)
{
    position_ = std::clamp(position, min_, std::max(min_, max_));
    Draw();
}

void TProgressBar::StepIt(std::int64_t count)
{
    const std::int64_t room = std::max(min_, max_) - position_;
    SetPosition(position_ + std::min(room, count * step_));
}

void TProgressBar::SetRange(std::int64_t min, std::int64_t max)
{
    min_ = min;
    max_ = max;
    // A span of 0 would make the widget show a busy indicator; keep one unit so it stays empty.
    const std::uint64_t span = std::max<std::uint64_t>(
        max > min ? static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min) : 0, 1);
    shift_ = 0;
    while ((span >> shift_) > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        ++shift_;
    bar_->setRange(0, static_cast<int>(span >> shift_));
    SetPosition(position_);
}

void TProgressBar::Draw()
{
    const auto units = static_cast<int>(
        (static_cast<std::uint64_t>(position_) - static_cast<std::uint64_t>(min_)) >> shift_);
    if (bar_->value() == units)
        return;
    // setValue paints at once, and a long command steps the bar far more often than a screen
    // refreshes; with updates off for the call, the paint waits for the next pass of the event loop.
    bar_->setUpdatesEnabled(false);
    bar_->setValue(units);
    bar_->setUpdatesEnabled(true);
}

}  // namespace tavrel
