#pragma once

#include "cancel_token.h"
#include "command_view.h"

#include <cstdint>

namespace tavrel {

// A command's long loops call this: steps of the bar go to the view; between blocks the view
// may repaint, and a cancelled request ends the command there.
class Pulse {
public:
    Pulse(CommandView& view, const CancelToken* cancel) : view_(view), cancel_(cancel) {}

    void Step(std::int64_t count) const { view_.StepProgress(count); }
    void Beat() const
    {
        if (cancel_ != nullptr && cancel_->Cancelled())
            throw CommandCancelled();
        view_.KeepAlive();
    }

private:
    CommandView& view_;
    const CancelToken* cancel_;
};

}  // namespace tavrel
