#include "form/progress_sweep.h"

#include <algorithm>

namespace tavrel {

namespace {

// GCC's and clang's 128-bit integer, which ISO C++ lacks.
__extension__ using Wide = __int128;

// Returns part × done ÷ whole, for 0 <= done <= whole, in 128 bits: the lengths may take 62; the
// whole part where there is nothing to do.
std::int64_t Scaled(std::int64_t part, std::int64_t done, std::int64_t whole)
{
    if (whole <= 0)
        return part;
    return static_cast<std::int64_t>(static_cast<Wide>(part) * std::clamp<std::int64_t>(done, 0, whole) / whole);
}

}  // namespace

void ProgressSweep::SetRange(std::int64_t min, std::int64_t max)
{
    min_ = min;
    max_ = std::max(min, max);
}

std::int64_t ProgressSweep::Position(const Progress& progress)
{
    const std::int64_t span = max_ - min_;
    const std::int64_t measuring = span / 10;
    if (progress.phase == Phase::Measure) {
        pastMeasuring_ = progress.over;
        return min_ + Scaled(measuring, progress.done, progress.total);
    }
    const std::int64_t shown = measuring + Scaled(span - measuring, progress.done, progress.total);
    // The last step waits for the text to be in place.
    return min_ + (progress.over ? shown : std::min(shown, std::max<std::int64_t>(span - 1, 0)));
}

}  // namespace tavrel
