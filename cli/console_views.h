#pragma once

#include "command_view.h"
#include "compress_view.h"
#include "console.h"
#include "decompress_view.h"
#include "error_texts.h"
#include "length_texts.h"

#include <string>

namespace tavrel::cli {

// ConsoleView is a command's view on the console. A missing input is named as it was given.
template <typename View>
class ConsoleView : public View {
public:
    ConsoleView(Console& console, std::string input) : console_(console), input_(std::move(input)) {}

    void SetProgressMax(std::int64_t max) override { console_.Progress().SetTotal(max); }
    void StepProgress(std::int64_t count) override { console_.Progress().Advance(count); }
    void SetProgressPosition(std::int64_t position) override { console_.Progress().SetDone(position); }
    void ShowMessage(Message message) override
    {
        if (message == Message::Done) {
            console_.EndPhase(phase_);
            console_.Say(MessageText(message));
        } else {
            console_.Complain(input_, MessageText(message));
        }
    }
    void ShowInputMissing(int reason) override { console_.Complain(input_, InputMissingComplaint(reason)); }
    void EnterPhase(Phase phase) override
    {
        console_.EndPhase(phase_);
        switch (phase) {
        case Phase::Measure:
            phase_ = "measure";
            console_.Progress().SetPhase("measuring");
            break;
        case Phase::Write:
            phase_ = "write";
            console_.Progress().SetPhase("writing");
            break;
        case Phase::Decode:
            phase_ = "decode";
            console_.Progress().SetPhase("decoding");
            break;
        }
    }
    void KeepAlive() override { console_.Progress().Tick(); }

protected:
    Console& console_;
    std::string input_;
    const char* phase_ = "open";
};

class CompressConsole : public ConsoleView<CompressView> {
public:
    CompressConsole(Console& console, std::string input) : ConsoleView(console, std::move(input))
    {
        console_.Progress().SetStepsPerByte(kBitTextPerByte);  // the bar counts characters of the bit text
    }

    void SetBinaryLengthText(const std::string& text) override { console_.Say(text); }
    void SetCompressedLengthText(const std::string& text) override { console_.Say(text); }
};

class DecompressConsole : public ConsoleView<DecompressView> {
public:
    using ConsoleView::ConsoleView;

    void SetRestoredSizeText(const std::string& text) override { console_.Say(text); }
};

}  // namespace tavrel::cli
