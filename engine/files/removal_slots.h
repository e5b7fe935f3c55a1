#pragma once

#include "files/remove_on_signal.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>

namespace tavrel {

// These hold what RemoveOnSignal registers and the ending signals' handler (InstallSignalCleanup)
// reads. The handler may run on any thread at any moment: the storage is fixed, and a name is read
// only once its slot says kNamed.
enum SlotState : int { kFree, kMaking, kNamed };

struct RemovalSlot {
    std::atomic<int> state = kFree;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

extern std::array<RemovalSlot, RemoveOnSignal::kMaxFiles> g_removalSlots;
// Holds a signal that came, on another thread, while a name was being made: the maker raises it
// again once it knows whether the name is there.
extern std::atomic<int> g_deferredSignal;

// Says whether a signal's default action ends the process: every such signal, the real-time ones
// included (but for those the C library keeps for itself, below SIGRTMIN). SIGKILL and SIGSTOP
// can't be caught.
bool EndsTheProcess(int signal);
sigset_t EndingSignals();

}  // namespace tavrel
