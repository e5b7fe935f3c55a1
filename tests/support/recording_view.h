#pragma once

#include "command_request.h"
#include "compress_view.h"
#include "decompress_view.h"
#include "length_texts.h"
#include "measure_view.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::test {

// Returns a phase's name, as the recordings show it.
inline std::string PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::Measure:
        return "measure";
    case Phase::Write:
        return "write";
    case Phase::Decode:
        return "decode";
    }
    return "";
}

// Returns "<phase> <done>/<total>", with "?" for a total not known ahead and " over" once the
// phase's work is over.
inline std::string ProgressText(const Progress& progress)
{
    return PhaseName(progress.phase) + " " + std::to_string(progress.done) + "/" +
           (progress.total < 0 ? std::string("?") : std::to_string(progress.total)) + (progress.over ? " over" : "");
}

// Recording is a command's view that records everything the command shows, in order, with the
// request that a test runs the command with: "-" is standard input or output. Of its progress
// it records where each phase starts and where it is over, and keeps what it was told last; a
// phase that starts with something done, goes back, changes its total, goes past it, or goes
// on once over is recorded as out of order.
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

    void ShowProgress(const Progress& told) override
    {
        const bool starts = !progress || progress->phase != told.phase;
        const bool inOrder = starts ? told.done == 0
                                    : !progress->over && told.done >= progress->done && told.total == progress->total;
        if (!inOrder || (told.total >= 0 && told.done > told.total))
            Show("progress out of order: " + ProgressText(told));
        progress = told;
        if (starts || told.over)
            Show(ProgressText(told));
    }
    void ShowMessage(Message message) override { Show(std::string("message: ") + MessageText(message)); }
    void KeepAlive() override
    {
        if (onKeepAlive)
            onKeepAlive();
    }

    // Says whether the command is in the given phase, its work not yet over.
    bool In(Phase phase) const { return progress && progress->phase == phase && !progress->over; }

    std::string input;
    std::string output;
    bool sync = true;
    CancelToken cancel;
    std::vector<std::string> shown;
    std::optional<Progress> progress;  // holds the progress told last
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

// The texts are the engine's wording of what the command tells; the tests' expected texts are
// made apart from it.
class RecordingView : public Recording<CompressView> {
public:
    using Recording::Recording;
    void ShowBinaryLength(std::int64_t bitLength) override { Show("Label4: " + tavrel::BinaryLengthText(bitLength)); }
    void ShowCompressedLength(std::int64_t tokenLength, std::int64_t saving) override
    {
        Show("Label5: " + tavrel::CompressedLengthText(tokenLength, saving));
    }
};

class RecordingDecompressView : public Recording<DecompressView> {
public:
    using Recording::Recording;
    void ShowRestoredSize(std::int64_t size) override { Show(tavrel::RestoredSizeText(size)); }
};

// RecordingMeasureView is the Measure command's view in a test: it keeps the measurement, the
// messages and the progress told last, with the request for its input ("-" is standard input).
class RecordingMeasureView : public MeasureView {
public:
    explicit RecordingMeasureView(std::string path) : input(std::move(path)) {}

    CommandRequest Request() const
    {
        CommandRequest request;
        request.input = input == "-" ? FileEnd::Standard() : FileEnd::Path(input);
        return request;
    }
    void ShowProgress(const Progress& told) override { progress = told; }
    void ShowMessage(Message message) override { messages.emplace_back(MessageText(message)); }
    void ShowMeasurement(const Measurement& shown) override { measurement = shown; }
    void KeepAlive() override
    {
        if (onKeepAlive)
            onKeepAlive();
    }

    std::string input;
    std::optional<Measurement> measurement;
    std::vector<std::string> messages;
    std::optional<Progress> progress;  // holds the progress told last
    std::function<void()> onKeepAlive;  // lets a test act while the command runs
};

}  // namespace tavrel::test
