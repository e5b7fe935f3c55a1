/*
 * Turns the callbacks of a running command into texts, timings and a progress line on a Console.
 * The phases are driven by ShowProgress: the first report of a new phase ends the one before it,
 * and Done ends the last. Other messages are complaints about the input and end no phase. The
 * Console is held by reference, so it must outlive the view.
 */
#pragma once

#include "command_view.h"
#include "compress_view.h"
#include "console.h"
#include "decompress_view.h"
#include "error_texts.h"
#include "length_texts.h"

#include <optional>
#include <string>

namespace tavrel::cli {

// ConsoleView is a command's view on the console. A missing input is named as it was given.
template <typename View>
class ConsoleView : public View {
public:
    ConsoleView(Console& console, std::string input) : console_(console), input_(std::move(input)) {}

    void ShowProgress(const Progress& progress) override
    {
        // phase_ is empty until the first report, so that report always enters its phase.
        if (progress.phase != phase_)
            Enter(progress.phase);
        console_.Progress().Show(progress.done, progress.total, progress.over);
    }
    void ShowMessage(Message message) override
    {
        if (message == Message::Done) {
            console_.EndPhase(PhaseName());
            console_.Say(MessageText(message));
        } else {
            console_.Complain(input_, MessageText(message));
        }
    }
    void ShowInputMissing(int reason) override { console_.Complain(input_, InputMissingComplaint(reason)); }
    void KeepAlive() override { console_.Progress().Tick(); }

protected:
    Console& console_;

private:
    // Names the phase in the timings.
    const char* PhaseName() const
    {
        // The time before the first progress report counts as "open".
        if (!phase_)
            return "open";
        switch (*phase_) {
        case Phase::Measure:
            return "measure";
        case Phase::Write:
            return "write";
        case Phase::Decode:
            return "decode";
        }
        return "";
    }

    void Enter(Phase phase)
    {
        // The old phase must be closed before phase_ changes, because PhaseName reads phase_. On a
        // first report of Measure this prints the time of "open", not of "measure".
        console_.EndPhase(PhaseName());
        phase_ = phase;
        switch (phase) {
        case Phase::Measure:
            console_.Progress().SetPhase("measuring");
            break;
        case Phase::Write:
            console_.Progress().SetPhase("writing");
            break;
        case Phase::Decode:
            console_.Progress().SetPhase("decoding");
            break;
        }
    }

    // The name as given on the command line, used in complaints.
    std::string input_;
    std::optional<Phase> phase_;
};

class CompressConsole : public ConsoleView<CompressView> {
public:
    using ConsoleView::ConsoleView;

    void ShowBinaryLength(std::int64_t bitLength) override { console_.Say(BinaryLengthText(bitLength)); }
    void ShowCompressedLength(std::int64_t tokenLength, std::int64_t saving) override
    {
        console_.Say(CompressedLengthText(tokenLength, saving));
    }
};

class DecompressConsole : public ConsoleView<DecompressView> {
public:
    using ConsoleView::ConsoleView;

    void ShowRestoredSize(std::int64_t size) override { console_.Say(RestoredSizeText(size)); }
};

}  // namespace tavrel::cli
