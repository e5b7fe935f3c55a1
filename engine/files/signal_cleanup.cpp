#include "signal_cleanup.h"

#include "files/removal_slots.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tavrel {

namespace {

std::array<struct sigaction, _NSIG> g_previous;

extern "C" void RemoveAndEnd(int signal)
{
    const int savedErrno = errno;
    for (const RemovalSlot& slot : g_removalSlots) {
        if (slot.state.load() == kMaking) {
            g_deferredSignal.store(signal);
            errno = savedErrno;
            return;
        }
    }
    for (const RemovalSlot& slot : g_removalSlots) {
        if (slot.state.load() == kNamed)
            ::unlinkat(slot.folder, slot.name, 0);
    }
    ::sigaction(signal, &g_previous[static_cast<std::size_t>(signal)], nullptr);
    errno = savedErrno;
    // Delivered as soon as this handler returns, to what handled it before.
    ::raise(signal);
}

}  // namespace

void InstallSignalCleanup()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int signal = 1; signal < _NSIG; ++signal) {
            if (!EndsTheProcess(signal))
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

}  // namespace tavrel
