/*
 * Keeps a fixed table of file names for a signal handler, each slot going from free to making,
 * then to named or back to free. Make claims a slot, fills it and runs the callback with the
 * ending signals blocked on its thread; the callback's result decides the slot's state. Forget
 * frees the slot, and Make calls it first, so an object holds at most one.
 */
#include "files/remove_on_signal.h"

#include "files/removal_slots.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <stdexcept>

namespace tavrel {

namespace {

constexpr int kFixedEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                       SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                       SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                       SIGSYS};

}  // namespace

std::array<RemovalSlot, RemoveOnSignal::kMaxFiles> g_removalSlots;
std::atomic<int> g_deferredSignal = 0;

bool EndsTheProcess(int signal)
{
    return std::find(std::begin(kFixedEndingSignals), std::end(kFixedEndingSignals), signal) !=
               std::end(kFixedEndingSignals) ||
           (signal >= SIGRTMIN && signal <= SIGRTMAX);
}

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < _NSIG; ++signal) {
        if (EndsTheProcess(signal))
            sigaddset(&set, signal);
    }
    return set;
}

bool RemoveOnSignal::Make(int folder, const std::string& name, const std::function<bool()>& make)
{
    if (name.size() > NAME_MAX)
        throw std::length_error("RemoveOnSignal: name too long");
    Forget();
    std::size_t slot = 0;
    // A failed exchange overwrites expected with the state it found, so it is set back to kFree
    // for the next slot.
    for (int expected = kFree; slot < g_removalSlots.size(); ++slot, expected = kFree) {
        if (g_removalSlots[slot].state.compare_exchange_strong(expected, kMaking))
            break;
    }
    if (slot == g_removalSlots.size())
        throw std::length_error("RemoveOnSignal: too many files at once");
    g_removalSlots[slot].folder = folder;
    std::memcpy(g_removalSlots[slot].name, name.c_str(), name.size() + 1);

    // On this thread the signals wait; on another, the handler leaves them to this one.
    const sigset_t ending = EndingSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const bool made = make();
    const int error = errno;
    g_removalSlots[slot].state.store(made ? kNamed : kFree);
    // Raised while still blocked, the signal stays pending at least until the old mask returns,
    // when the slot already says whether there is a name to remove.
    if (const int deferred = g_deferredSignal.exchange(0); deferred != 0)
        ::raise(deferred);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (made)
        slot_ = slot;
    errno = error;
    return made;
}

void RemoveOnSignal::Forget()
{
    // kMaxFiles is one past the last index and means that no slot is held, so a repeated call does
    // nothing.
    if (slot_ == kMaxFiles)
        return;
    g_removalSlots[slot_].state.store(kFree);
    slot_ = kMaxFiles;
}

}  // namespace tavrel
