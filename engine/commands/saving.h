#pragma once

#include <cstdint>

namespace tavrel {

// Returns the share of the bit text saved, in whole percent: (L - T) div (L div 100), and
// 100 (L - T) div L below 100 characters, where L div 100 is 0; 0 for an empty text.
std::int64_t Saving(std::int64_t bitLength, std::int64_t tokenLength);

}  // namespace tavrel
