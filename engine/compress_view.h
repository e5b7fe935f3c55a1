#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// What the Compress command reads from and shows in its window.
class CompressView {
public:
    virtual ~CompressView() = default;

    virtual std::string InputPath() = 0;   // the input box
    virtual std::string OutputPath() = 0;  // the output box
    virtual void SetBinaryLengthText(const std::string& text) = 0;      // Label4
    virtual void SetCompressedLengthText(const std::string& text) = 0;  // Label5
    virtual void SetProgressMax(std::int64_t max) = 0;
    // Advances the bar by `count` steps of 1 at once.
    virtual void StepProgress(std::int64_t count) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Called between blocks of a long run, so a window can repaint.
    virtual void KeepAlive() = 0;
};

}  // namespace tavrel
