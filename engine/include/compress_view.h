#pragma once

#include "command_view.h"

#include <cstdint>

namespace tavrel {

// Is what the Compress command shows in its window.
class CompressView : public CommandView {
public:
    // Shows L, the bit text's length, once the input's size is known.
    virtual void ShowBinaryLength(std::int64_t bitLength) = 0;
    // Shows T, the token text's length, and the saving in whole percent, once measured.
    virtual void ShowCompressedLength(std::int64_t tokenLength, std::int64_t saving) = 0;
};

}  // namespace tavrel
