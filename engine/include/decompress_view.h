#pragma once

#include "command_view.h"

#include <cstdint>

namespace tavrel {

// Is what the decoder shows.
class DecompressView : public CommandView {
public:
    // Shows how many bytes the token text gave, once they are in place.
    virtual void ShowRestoredSize(std::int64_t size) = 0;
};

}  // namespace tavrel
