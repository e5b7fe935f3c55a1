#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// These are the two messages a command shows on its own; failures are thrown, not shown.
enum class Message { Done, InputMissing };

// Returns the message's text: "Done" or "Input file does not exist!".
const char* MessageText(Message message);

// Names the stretches of a command's work, for those who time them. A run that gets as far as
// a phase enters it once, in this order: Measure then Write for Compress, Decode for the decoder.
enum class Phase { Measure, Write, Decode };

// Shows a command's progress bar and messages in its window (or on a console). It only shows:
// what the command needs comes in its request. Every call comes from the thread that runs the
// command.
class CommandView {
public:
    virtual ~CommandView() = default;

    virtual void SetProgressMax(std::int64_t max) = 0;
    // Advances the bar by `count` steps of 1 at once.
    virtual void StepProgress(std::int64_t count) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    virtual void ShowMessage(Message message) = 0;
    // Shows "Input file does not exist!" for an input that is no file; `reason` is the errno that
    // finding it failed with (EISDIR for a folder). The window shows the message alone.
    virtual void ShowInputMissing(int /*reason*/) { ShowMessage(Message::InputMissing); }
    virtual void EnterPhase(Phase) {}
    // The command calls it between blocks of a long run, and every kKeepAliveInterval while the
    // run waits for a slow write, so that a window can repaint.
    virtual void KeepAlive() = 0;
};

}  // namespace tavrel
