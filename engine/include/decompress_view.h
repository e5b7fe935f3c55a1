#pragma once

#include "command_view.h"

namespace tavrel {

// What the decoder reads from and shows.
class DecompressView : public CommandView {
public:
    // Standard input instead of the input path.
    virtual bool ReadsStandardInput() { return false; }
    virtual void SetRestoredSizeText(const std::string& text) = 0;
};

}  // namespace tavrel
