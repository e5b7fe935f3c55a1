#pragma once

#include "compress_view.h"

#include <cstdint>

namespace tavrel {

// The share of the bit text saved, in whole percent: (L - T) div (L div 100), and
// 100 (L - T) div L below 100 characters, where L div 100 is 0; 0 for an empty text.
std::int64_t Saving(std::int64_t bitLength, std::int64_t tokenLength);

// The Compress command: renders the input as bit text, scans it into run tokens, shows the
// lengths and the saving, writes the token text to the output and says "Done"; true then.
// A missing input only says so, and gives false. Failures of file operations and memory throw
// PlatformError; the input stays locked until the end.
bool Compress(CompressView& view);

}  // namespace tavrel
