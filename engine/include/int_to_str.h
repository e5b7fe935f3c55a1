#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// Writes the value in decimal, with "-" before negative values and no grouping.
inline std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

}  // namespace tavrel
