#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// The two messages a command shows on its own; failures are thrown, not shown.
enum class Message { Done, InputMissing };

// "Done", "Input file does not exist!"
const char* MessageText(Message message);

// The stretches of a command's work, for those who time them. A run that gets as far as a
// phase enters it once, in this order: Measure then Write for Compress, Decode for the decoder.
enum class Phase { Measure, Write, Decode };

// What a command shows in its window (or on a console): a progress bar and messages. It only
// shows: what the command needs comes in its request. Every call comes from the thread that
// runs the command.
class CommandView {
public:
    virtual ~CommandView() = default;

    virtual void SetProgressMax(std::int64_t max) = 0;
    // Advances the bar by `count` steps of 1 at once.
    virtual void StepProgress(std::int64_t count) = 0;
    virtual void SetProgressPosition(std::int64_t position) = 0;
    virtual void ShowMessage(Message message) = 0;
    virtual void EnterPhase(Phase) {}
    // Called between blocks of a long run, and every kKeepAliveInterval while the run waits for
    // a slow write, so that a window can repaint.
    virtual void KeepAlive() = 0;
};

}  // namespace tavrel
