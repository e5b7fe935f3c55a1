#pragma once

#include "command_view.h"

#include <cstdint>

namespace tavrel {

// Turns what Compress tells of its progress into the bar's position: one sweep across the whole
// run, measuring's share up front. Measuring reads the input once, writing reads it again and
// writes a text of at least nine characters a byte, so measuring fills the first tenth of the bar
// and writing the rest, full once the text is in place.
class ProgressSweep {
public:
    // Takes the bar's range.
    void SetRange(std::int64_t min, std::int64_t max);
    // Returns the position that shows `progress`.
    std::int64_t Position(const Progress& progress);
    // Returns true once measuring is over, which comes before anything else: the bar is emptied
    // as such a run ends, whichever way it ends.
    bool PastMeasuring() const { return pastMeasuring_; }

private:
    std::int64_t min_ = 1;
    std::int64_t max_ = 1;
    bool pastMeasuring_ = false;
};

}  // namespace tavrel
