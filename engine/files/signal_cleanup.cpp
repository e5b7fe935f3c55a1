#include "signal_cleanup.h"

#include "files/removal_slots.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel {

namespace {

std::array<struct sigaction, _NSIG> g_previous;

constexpr int kDescriptorsLooked = 1024;

// Says whether fd is a file this process holds that has no name left: an unnamed text being
// written.
bool Unnamed(int fd)
{
    struct stat st {};
    return ::syscall(SYS_fstat, fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

// Letting go of a long unfinished text can take the file system seconds (a disk that discards
// freed blocks at once), and a process that ends by a signal pays that before it is gone. So a
// child of the moment keeps the unnamed files, and nothing else, until this process has ended,
// and lets go of them then. It makes raw system calls only: the child of a signal handler may
// not rely on the C library's state.
void LetGoOfUnnamedFilesAfterwards()
{
    bool any = false;
    for (int fd = 0; fd < kDescriptorsLooked && !any; ++fd)
        any = Unnamed(fd);
    if (!any)
        return;
    const long parent = ::syscall(SYS_getpid);
    if (::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0) != 0)
        return;
    for (int fd = 0; fd < kDescriptorsLooked; ++fd) {
        if (!Unnamed(fd))
            ::syscall(SYS_close, fd);
    }
    const timespec pause{0, 10'000'000};
    while (::syscall(SYS_getppid) == parent)
        ::syscall(SYS_nanosleep, &pause, nullptr);
    ::syscall(SYS_exit_group, 0);
}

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
    LetGoOfUnnamedFilesAfterwards();
    ::sigaction(signal, &g_previous[static_cast<std::size_t>(signal)], nullptr);
    errno = savedErrno;
    // The signal is delivered as soon as this handler returns, to what handled it before.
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
