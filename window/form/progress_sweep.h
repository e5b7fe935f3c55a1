#pragma once

#include "command_view.h"

#include <cstdint>
#include <optional>

namespace tavrel {

// Compress runs the bar twice from its minimum to its maximum, once while it measures the
// token text and once while it writes it, and empties it after each. The window shows one
// sweep instead, measuring's share up front: measuring reads the input once, writing reads it
// again and writes a text of at least nine characters a byte, so measuring fills the first
// tenth of the bar and writing the rest, and the bar empties only once the writing is over.
// A command that enters no phase moves the bar as it asks.
class ProgressSweep {
public:
    // Takes the bar's range, as the command sets it.
    void SetRange(std::int64_t min, std::int64_t max);
    void Enter(Phase phase);
    // Returns the bar steps that `count` more steps of the command come to.
    std::int64_t Steps(std::int64_t count);
    // Returns the position to show when the command sets one: none for the empty bar that ends
    // measuring.
    std::optional<std::int64_t> Position(std::int64_t position);
    // Returns true from the end of measuring until writing begins: a run that ends here has its
    // bar emptied by the window.
    bool Held() const { return held_; }

private:
    // Returns the bar steps from the phase's start that `done` steps of the command come to.
    std::int64_t Shown(std::int64_t done) const;

    std::int64_t min_ = 1;
    std::int64_t max_ = 1;
    std::optional<Phase> phase_;
    std::int64_t done_ = 0;  // counts the command's steps in this phase
    bool held_ = false;
};

}  // namespace tavrel
