#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// These are the two messages a command shows on its own; failures are thrown, not shown.
enum class Message { Done, InputMissing };

// Returns the message's text: "Done" or "Input file does not exist!".
const char* MessageText(Message message);

// Names the stretches of a command's work. A run that gets as far as a phase enters it once, in
// this order: Measure then Write for Compress, Measure for Measure, Decode for the decoder.
enum class Phase { Measure, Write, Decode };

// Tells how far a command has got in a phase: `done` bytes of its input gone through, of `total`
// (-1 where that is not known ahead: standard input); a phase that reads a file twice counts both
// reads. A phase is first told with nothing done, and last with `over` once its work is over: for
// a phase that writes, once its output is in place, which may be a while after its last byte.
struct Progress {
    Phase phase = Phase::Measure;
    std::int64_t done = 0;
    std::int64_t total = -1;
    bool over = false;
};

// Shows a command's progress and messages in its window (or on a console). It only shows: what
// the command needs comes in its request. Every call comes from the thread that runs the command.
class CommandView {
public:
    virtual ~CommandView() = default;

    // The command tells it after each block of a long run; a view may show it less often.
    virtual void ShowProgress(const Progress& progress) = 0;
    virtual void ShowMessage(Message message) = 0;
    // Shows "Input file does not exist!" for an input that is no file; `reason` is the errno that
    // finding it failed with (EISDIR for a folder). The window shows the message alone.
    virtual void ShowInputMissing(int /*reason*/) { ShowMessage(Message::InputMissing); }
    // The command calls it between blocks, and every kKeepAliveInterval while the run waits for
    // a slow write, so that a view that holds progress back can show it.
    virtual void KeepAlive() = 0;
};

}  // namespace tavrel
