#include "files/remove_on_signal.h"

#include "signal_cleanup.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

enum SlotState : int { kFree, kMaking, kNamed };

// Read by the handler, which may run on any thread at any moment: fixed storage, and a name is
// read only once its slot says kNamed.
struct Slot {
    std::atomic<int> state = kFree;
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

std::array<Slot, RemoveOnSignal::kMaxFiles> g_slots;
std::array<struct sigaction, kEndingSignals.size()> g_previous;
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
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (kEndingSignals[i] == signal)
            ::sigaction(signal, &g_previous[i], nullptr);
    }
    errno = savedErrno;
    // Delivered as soon as this handler returns, to what handled it before.
    ::raise(signal);
}

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}

}  // namespace

void InstallSignalCleanup()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            struct sigaction current {};
            ::sigaction(kEndingSignals[i], nullptr, &current);
            if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN)
                continue;
            struct sigaction removing {};
            removing.sa_handler = RemoveAndEnd;
            // A signal left to the thread making a name returns here: other threads carry on.
            removing.sa_flags = SA_RESTART;
            sigfillset(&removing.sa_mask);
            ::sigaction(kEndingSignals[i], &removing, &g_previous[i]);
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
