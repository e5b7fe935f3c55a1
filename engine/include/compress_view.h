#pragma once

#include "command_view.h"

namespace tavrel {

// Is what the Compress command shows in its window.
class CompressView : public CommandView {
public:
    virtual void SetBinaryLengthText(const std::string& text) = 0;      // goes to Label4
    virtual void SetCompressedLengthText(const std::string& text) = 0;  // goes to Label5
};

}  // namespace tavrel
