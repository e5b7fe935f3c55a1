#include "form/progress_sweep.h"

#include <algorithm>

namespace tavrel {

namespace {

// GCC's and clang's 128-bit integer, which ISO C++ lacks.
__extension__ using Wide = __int128;

// Returns part × done ÷ whole, for 0 <= done <= whole, in 128 bits: the lengths may take 62.
std::int64_t Scaled(std::int64_t part, std::int64_t done, std::int64_t whole)
{
    if (whole <= 0)
        return part;
    return static_cast<std::int64_t>(static_cast<Wide>(part) * done / whole);
}

}  // namespace

void ProgressSweep::SetRange(std::int64_t min, std::int64_t max)
{
    min_ = min;
    max_ = std::max(min, max);
}

void ProgressSweep::Enter(Phase phase)
{
    phase_ = phase;
    done_ = 0;
    held_ = false;
}

std::int64_t ProgressSweep::Steps(std::int64_t count)
{
    if (phase_ != Phase::Measure && phase_ != Phase::Write)
        return count;
    const std::int64_t before = Shown(done_);
    done_ = std::min(done_ + count, max_ - min_);
    return Shown(done_) - before;
}

std::optional<std::int64_t> ProgressSweep::Position(std::int64_t position)
{
    if (phase_ == Phase::Measure && position < min_) {
        held_ = true;
        return std::nullopt;
    }
    return position;
}

std::int64_t ProgressSweep::Shown(std::int64_t done) const
{
    const std::int64_t span = max_ - min_;
    const std::int64_t measuring = span / 10;
    if (phase_ == Phase::Measure)
        return Scaled(measuring, done, span);
    return measuring + Scaled(span - measuring, done, span);
}

}  // namespace tavrel
