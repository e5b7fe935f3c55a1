#pragma once

#include "command_view.h"

#include <cstdint>

namespace tavrel {

// Holds what the Compress command would show for a file, in numbers.
struct Measurement {
    std::int64_t size = 0;         // is in bytes
    std::int64_t bitLength = 0;    // is L, 9 a byte
    std::int64_t tokenLength = 0;  // is T
    std::int64_t saving = 0;       // is P, in whole percent
};

// Is what the Measure command shows.
class MeasureView : public CommandView {
public:
    virtual void ShowMeasurement(const Measurement& measurement) = 0;
};

}  // namespace tavrel
