// tavrel-run-guard runs make run's window script in a folder of its own. The run ends when the
// script ends or whatever started the run ends, however either ends; what the run left running
// then ends too, and once every process of the run has ended the guard removes the folder.
// Nothing is polled: the guard sleeps until a signal comes or a pidfd of a process it watches
// turns readable.
//
// Usage: tavrel-run-guard COMMAND [ARG]...
//            runs COMMAND with TAVREL_RUN_FOLDER naming the new folder; its status is COMMAND's
//            (128 + N when signal N ended it)
//        tavrel-run-guard --under-make
//            succeeds when its caller runs under make (through make's recipe shell and
//            scripts/foreground)
#include "descriptor.h"
#include "owner_chain.h"
#include "run_folder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavrel::run_guard {
namespace {

using Clock = std::chrono::steady_clock;

// What a process the run leaves behind gets to end on SIGTERM before it gets SIGKILL.
constexpr auto kGrace = std::chrono::seconds(5);

// The status of a guard whose starter ended before the run began, as if it had been told to stop.
constexpr int kStopped = 128 + SIGTERM;

void Complain(const char* what)
{
    std::fprintf(stderr, "tavrel-run-guard: %s (%s)\n", what, std::strerror(errno));
}

// Ctrl-C, a closed terminal, kill and the end of scripts/foreground (its PR_SET_PDEATHSIG) ask
// the run to stop: the command gets the first such signal and stops what it started. The guard
// itself ends only after the whole run. A closed standard error must not end it either.
sigset_t HandledSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&signals, signal);
    return signals;
}

bool AsksToStop(int signal)
{
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT;
}

int ExitStatus(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

// Returns the guard's children: the command while it runs, and what the run leaves behind,
// which comes to the guard as a child subreaper.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    std::ifstream list(path);
    for (pid_t child; list >> child;)
        children.push_back(child);
    return children;
}

class Run {
public:
    Run(pid_t command, std::vector<Owner> owners, Descriptor signals)
        : command_(command), owners_(std::move(owners)), signals_(std::move(signals))
    {
    }

    // Waits until the command and everything the run left behind have ended; returns the
    // command's wait status.
    int Wait()
    {
        for (;;) {
            const bool children_left = Reap();
            if (command_status_ && !children_left)
                return *command_status_;
            if (command_status_)
                EndWhatIsLeft();
            Sleep();
        }
    }

private:
    // Collects every child that has ended; returns false when the guard has none left.
    bool Reap()
    {
        for (;;) {
            int status = 0;
            const pid_t child = ::waitpid(-1, &status, WNOHANG);
            if (child == command_)
                command_status_ = status;
            if (child > 0)
                continue;
            return !(child < 0 && errno == ECHILD);
        }
    }

    void Stop(int signal)
    {
        if (command_status_ || stopping_)
            return;
        stopping_ = true;
        ::kill(command_, signal);
    }

    // What the command left running gets SIGTERM, and SIGKILL once the grace has passed. A
    // process that comes to the guard later (its parent ended) gets the same.
    void EndWhatIsLeft()
    {
        if (!kill_at_)
            kill_at_ = Clock::now() + kGrace;
        const bool late = Clock::now() >= *kill_at_;
        for (const pid_t child : Children()) {
            if (late)
                ::kill(child, SIGKILL);
            else if (asked_.insert(child).second)
                ::kill(child, SIGTERM);
        }
    }

    // Sleeps until a signal comes, a watched process ends, or the grace of what is left ends.
    void Sleep()
    {
        std::vector<pollfd> ready{{signals_.get(), POLLIN, 0}};
        if (!command_status_ && !stopping_) {
            for (const Owner& owner : owners_)
                ready.push_back({owner.pidfd.get(), POLLIN, 0});
        }
        int timeout = -1;
        if (kill_at_ && Clock::now() < *kill_at_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*kill_at_ - Clock::now());
            timeout = static_cast<int>(left.count());
        }
        if (::poll(ready.data(), ready.size(), timeout) < 0)
            return;
        if (ready[0].revents)
            TakeSignals();
        for (size_t i = 1; i < ready.size(); ++i) {
            if (ready[i].revents)
                Stop(SIGTERM);
        }
    }

    void TakeSignals()
    {
        signalfd_siginfo taken[16];
        const ssize_t got = ::read(signals_.get(), taken, sizeof taken);
        for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof taken[0]); ++i) {
            const int signal = static_cast<int>(taken[i].ssi_signo);
            if (AsksToStop(signal))
                Stop(signal);
        }
    }

    const pid_t command_;
    const std::vector<Owner> owners_;
    const Descriptor signals_;
    std::optional<int> command_status_;
    bool stopping_ = false;
    std::optional<Clock::time_point> kill_at_;
    std::set<pid_t> asked_;
};

// Starts the command; it gets SIGTERM should the guard end before it (kill -9), and then stops
// what it started and removes the folder itself.
pid_t Start(char** command, const std::string& folder, const sigset_t& signal_mask)
{
    const pid_t guard = ::getpid();
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != guard)
        ::_exit(kStopped);
    ::sigprocmask(SIG_SETMASK, &signal_mask, nullptr);
    ::setenv("TAVREL_RUN_FOLDER", folder.c_str(), 1);
    ::execvp(command[0], command);
    std::fprintf(stderr, "tavrel-run-guard: cannot run %s (%s)\n", command[0], std::strerror(errno));
    ::_exit(127);
}

int Guard(char** command)
{
    const sigset_t handled = HandledSignals();
    sigset_t original;
    ::sigprocmask(SIG_BLOCK, &handled, &original);
    Descriptor signals(::signalfd(-1, &handled, SFD_CLOEXEC));
    if (!signals.valid()) {
        Complain("cannot take signals through a signalfd");
        return 1;
    }
    // What the run leaves behind when the command ends comes to the guard, to be ended.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        Complain("cannot become a child subreaper");
        return 1;
    }
    const Descriptor self = OpenProcess(::getpid());
    if (!self.valid()) {
        Complain("cannot open a pidfd (Linux 5.3 or later needed)");
        return 1;
    }
    std::optional<std::vector<Owner>> owners = OwnerChain(::getpid(), self);
    if (!owners)
        return kStopped;

    const std::optional<std::string> folder = MakeRunFolder();
    if (!folder) {
        Complain("cannot make the run's folder");
        return 1;
    }
    const pid_t child = Start(command, *folder, original);
    int status = 1;
    if (child < 0)
        Complain("cannot start the run");
    else
        status = ExitStatus(Run(child, std::move(*owners), std::move(signals)).Wait());
    if (!RemoveRunFolder(*folder)) {
        const std::string what = "cannot remove the run's folder " + *folder;
        Complain(what.c_str());
        return status == 0 ? 1 : status;
    }
    return status;
}

bool UnderMake()
{
    const pid_t caller = ::getppid();
    const Descriptor pidfd = OpenProcess(caller);
    if (!pidfd.valid() || ::getppid() != caller)
        return false;
    const std::optional<std::vector<Owner>> owners = OwnerChain(caller, pidfd);
    return owners && owners->size() > 1;
}

}  // namespace
}  // namespace tavrel::run_guard

int main(int argc, char* argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "--under-make")
        return tavrel::run_guard::UnderMake() ? 0 : 1;
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs("Usage: tavrel-run-guard COMMAND [ARG]...\n       tavrel-run-guard --under-make\n", stderr);
        return 2;
    }
    return tavrel::run_guard::Guard(argv + 1);
}
