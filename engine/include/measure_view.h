#pragma once

#include "command_view.h"

#include <cstdint>

namespace tavrel {

// What the Compress command would show for a file, in numbers.
struct Measurement {
    std::int64_t size = 0;         // bytes
    std::int64_t bitLength = 0;    // L, 9 a byte
    std::int64_t tokenLength = 0;  // T
    std::int64_t saving = 0;       // P, whole percent
};

// What the Measure command shows.
class MeasureView : public CommandView {
public:
    virtual void ShowMeasurement(const Measurement& measurement) = 0;
};

}  // namespace tavrel
