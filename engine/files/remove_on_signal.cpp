#include "files/remove_on_signal.h"

#include "signal_cleanup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

namespace {

// Every signal whose default action ends the process and that another process may send, the
// real-time ones included (but for those the C library keeps for itself, below SIGRTMIN).
// SIGKILL and SIGSTOP can't be caught.
constexpr int kFixedEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                       SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                       SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                                       SIGSYS};

bool Ending(int signal)
{
    return std::find(std::begin(kFixedEndingSignals), std::end(kFixedEndingSignals), signal) !=
               std::end(kFixedEndingSignals) ||
           (signal >= SIGRTMIN && signal <= SIGRTMAX);
}

enum SlotState : int { kFree, kMaking, kNamed };

// Read by the handler, which may run on any thread at any moment: fixed storage, and a name is
// read only once its slot says kNamed.
struct Slot {
    std::atomic<int> state = kFree;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

std::array<Slot, RemoveOnSignal::kMaxFiles> g_slots;
std::array<struct sigaction, _NSIG> g_previous;
// A signal that came, on another thread, while a name was being made: the maker raises it
// again once it knows whether the name is there.
std::atomic<int> g_deferred = 0;

extern "C" void RemoveAndEnd(int signal)
{
    const int savedErrno = errno;
    for (const Slot& slot : g_slots) {
        if (slot.state.load() == kMaking) {
            g_deferred.store(signal);
            errno = savedErrno;
            return;
        }
    }
    for (const Slot& slot : g_slots) {
        if (slot.state.load() == kNamed)
            ::unlinkat(slot.folder, slot.name, 0);
    }
    ::sigaction(signal, &g_previous[static_cast<std::size_t>(signal)], nullptr);
    errno = savedErrno;
    // Delivered as soon as this handler returns, to what handled it before.
    ::raise(signal);
}

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < _NSIG; ++signal) {
        if (Ending(signal))
            sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

void InstallSignalCleanup()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal = 1; signal < _NSIG; ++signal) {
            if (!Ending(signal))
                continue;
            struct sigaction current {};
            ::sigaction(signal, nullptr, &current);
            if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)
                continue;
            struct sigaction removing {};
            removing.sa_handler = RemoveAndEnd;
            // A signal left to the thread making a name returns here: other threads carry on.
            removing.sa_flags = SA_RESTART;
            sigfillset(&removing.sa_mask);
            ::sigaction(signal, &removing, &g_previous[static_cast<std::size_t>(signal)]);
        }
    });
}

bool RemoveOnSignal::Make(int folder, const std::string& name, const std::function<bool()>& make)
{
    if (name.size() > NAME_MAX)
        throw std::length_error("RemoveOnSignal: name too long");
    Forget();
    std::size_t slot = 0;
    for (int expected = kFree; slot < g_slots.size(); ++slot, expected = kFree) {
        if (g_slots[slot].state.compare_exchange_strong(expected, kMaking))
            break;
    }
    if (slot == g_slots.size())
        throw std::length_error("RemoveOnSignal: too many files at once");
    g_slots[slot].folder = folder;
    std::memcpy(g_slots[slot].name, name.c_str(), name.size() + 1);

    // On this thread the signals wait; on another, the handler leaves them to this one.
    const sigset_t ending = EndingSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
    const bool made = make();
    const int error = errno;
    g_slots[slot].state.store(made ? kNamed : kFree);
    if (const int deferred = g_deferred.exchange(0); deferred != 0)
        ::raise(deferred);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (made)
        slot_ = slot;
    errno = error;
    return made;
}

void RemoveOnSignal::Forget()
{
    if (slot_ == kMaxFiles)
        return;
    g_slots[slot_].state.store(kFree);
    slot_ = kMaxFiles;
}

}  // namespace tavrel
