#pragma once

#include "cancel_token.h"
#include "command_view.h"

#include <cstdint>

namespace tavrel {

// A command's long loops call this: it tells the view how far the phase has got; between blocks
// the view may catch up, and a cancelled request ends the command there.
class Pulse {
public:
    Pulse(CommandView& view, const CancelToken* cancel) : view_(view), cancel_(cancel) {}

    // Starts a phase over `total` bytes of input (-1: not known ahead).
    void Enter(Phase phase, std::int64_t total)
    {
        progress_ = {phase, 0, total, false};
        view_.ShowProgress(progress_);
    }
    // Tells that `done` bytes of the phase's input are gone through.
    void To(std::int64_t done)
    {
        if (done == progress_.done)
            return;
        progress_.done = done;
        view_.ShowProgress(progress_);
    }
    void Advance(std::int64_t count) { To(progress_.done + count); }
    // Tells that the phase's work is over: for a phase that writes, its output is in place.
    void Over()
    {
        progress_.over = true;
        view_.ShowProgress(progress_);
    }
    // Is a point between blocks: a cancelled request ends the command here, and the view may
    // catch up.
    void Checkpoint() const
    {
        if (cancel_ != nullptr && cancel_->Cancelled())
            throw CommandCancelled();
        view_.KeepAlive();
    }

private:
    CommandView& view_;
    const CancelToken* cancel_;
    Progress progress_;  // holds what the view was told last
};

}  // namespace tavrel
