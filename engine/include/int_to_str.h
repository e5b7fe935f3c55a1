#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// Decimal, "-" before negative values, no grouping.
inline std::string IntToStr(std::int64_t value)
{
    return std::to_string(value);
}

}  // namespace tavrel
