#pragma once

#include "command_view.h"

namespace tavrel {

// Is what the decoder shows.
class DecompressView : public CommandView {
public:
    virtual void SetRestoredSizeText(const std::string& text) = 0;
};

}  // namespace tavrel
