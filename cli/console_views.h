#pragma once

#include "command_view.h"
#include "compress_view.h"
#include "console.h"
#include "decompress_view.h"

#include <string>

namespace tavrel::cli {

// A command's view on the console; "-" as the output is standard output.
template <typename View>
class ConsoleView : public View {
public:
    ConsoleView(Console& console, std::string input, std::string output)
        : console_(console), input_(std::move(input)), output_(std::move(output))
    {
    }

    std::string InputPath() override { return input_; }
    std::string OutputPath() override { return output_; }
    bool WritesToStandardOutput() override { return output_ == "-"; }
    void SetProgressMax(std::int64_t max) override { console_.Progress().SetTotal(max); }
    void StepProgress(std::int64_t count) override { console_.Progress().Advance(count); }
    void SetProgressPosition(std::int64_t) override {}
    void ShowMessage(const std::string& text) override
    {
        if (text == kDoneMessage)
            console_.Say(text);
        else
            console_.Complain(text);
    }
    void KeepAlive() override { console_.Progress().Tick(); }

protected:
    Console& console_;
    std::string input_;
    std::string output_;
};

class CompressConsole : public ConsoleView<CompressView> {
public:
    using ConsoleView::ConsoleView;

    void SetBinaryLengthText(const std::string& text) override
    {
        console_.EndPhase("open");
        console_.Say(text);
        console_.Progress().SetPhase("measuring");
    }
    void SetCompressedLengthText(const std::string& text) override
    {
        console_.EndPhase("measure");
        console_.Say(text);
        console_.Progress().SetPhase("writing");
    }
    void ShowMessage(const std::string& text) override
    {
        if (text == kDoneMessage)
            console_.EndPhase("write");
        ConsoleView::ShowMessage(text);
    }
};

// "-" as the input is standard input.
class DecompressConsole : public ConsoleView<DecompressView> {
public:
    DecompressConsole(Console& console, std::string input, std::string output)
        : ConsoleView(console, std::move(input), std::move(output))
    {
        console_.Progress().SetPhase("decoding");
    }

    bool ReadsStandardInput() override { return input_ == "-"; }
    void SetRestoredSizeText(const std::string& text) override
    {
        console_.EndPhase("decode");
        console_.Say(text);
    }
};

}  // namespace tavrel::cli
