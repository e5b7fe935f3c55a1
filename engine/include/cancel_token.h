#pragma once

#include <atomic>

namespace tavrel {

// Lets one thread ask a command that runs on another to stop. The command looks at it between
// blocks and ends there by throwing CommandCancelled: its input released, its output as it was.
class CancelToken {
public:
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_ = false;
};

// A cancelled command throws this. It is not an error: nothing reports it.
struct CommandCancelled {};

}  // namespace tavrel
