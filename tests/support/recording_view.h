#pragma once

#include "command_request.h"
#include "compress_view.h"
#include "decompress_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrel::test {

// Recording is a command's view that records everything the command shows, in order, with the
// request that a test runs the command with: "-" is standard input or output.
template <typename View>
class Recording : public View {
public:
    Recording(std::string inputPath, std::string outputPath) : input(std::move(inputPath)), output(std::move(outputPath)) {}

    CommandRequest Request() const
    {
        CommandRequest request;
        request.input = input == "-" ? FileEnd::Standard() : FileEnd::Path(input);
        request.output = output == "-" ? FileEnd::Standard() : FileEnd::Path(output);
        request.sync = sync;
        request.cancel = &cancel;
        return request;
    }

    void SetProgressMax(std::int64_t max) override
    {
        progressMax = max;
        Show("max " + std::to_string(max));
    }
    void StepProgress(std::int64_t count) override { steps += count; }
    void SetProgressPosition(std::int64_t position) override { Show("position " + std::to_string(position)); }
    void ShowMessage(Message message) override { Show(std::string("message: ") + MessageText(message)); }
    void KeepAlive() override
    {
        if (onKeepAlive)
            onKeepAlive();
    }

    std::string input;
    std::string output;
    bool sync = true;
    CancelToken cancel;
    std::vector<std::string> shown;
    std::int64_t progressMax = -1;
    std::int64_t steps = 0;
    std::function<void()> onKeepAlive;  // lets a test act while the command runs
    std::function<void(const std::string&)> onShow;  // lets it act right after the command shows something

protected:
    void Show(std::string text)
    {
        shown.push_back(std::move(text));
        if (onShow)
            onShow(shown.back());
    }
};

class RecordingView : public Recording<CompressView> {
public:
    using Recording::Recording;
    void SetBinaryLengthText(const std::string& text) override { Show("Label4: " + text); }
    void SetCompressedLengthText(const std::string& text) override { Show("Label5: " + text); }
};

class RecordingDecompressView : public Recording<DecompressView> {
public:
    using Recording::Recording;
    void SetRestoredSizeText(const std::string& text) override { Show(text); }
};

}  // namespace tavrel::test
