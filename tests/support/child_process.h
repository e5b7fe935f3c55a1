#pragma once

#include "error_texts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <system_error>
#include <thread>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel::test {

inline constexpr uid_t kNobody = 65534;

// No child of a test runs longer than this: one that hangs is killed and the test fails.
inline constexpr std::chrono::seconds kChildDeadline{60};

// Waits until fd can be read (or its other end is closed); false means the deadline came first.
inline bool ReadableBefore(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Returns whether the child wrote its byte to `readEnd` (what it says once it reached the place the
// test waits for) within kChildDeadline. Closes readEnd.
inline bool HeardFrom(int readEnd)
{
    char c;
    const bool heard = ReadableBefore(readEnd, std::chrono::steady_clock::now() + kChildDeadline) &&
                       ::read(readEnd, &c, 1) == 1;
    ::close(readEnd);
    return heard;
}

// Returns the child's wait status once it ends, or nothing when it is still running at
// kChildDeadline, when it is killed and reaped instead.
inline std::optional<int> EndOf(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Gives up root for good: the tests run as root, who may read and write anything.
inline bool BecomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Gives up root and leaves this process no room for another thread, as a user's thread limit
// (RLIMIT_NPROC) does; returns why not where that can't be done here, or nothing once no thread
// can start. Only for a child: there is no way back.
inline std::string LimitThreadsAsNobody()
{
    const rlimit limit{1, 1};
    if (!BecomeNobody() || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
        return "cannot limit threads";
    try {
        std::thread([] {}).join();
        return "a thread could still be started";
    } catch (const std::system_error&) {
        return "";
    }
}

// Runs `work` in a forked child and returns the text it produced, or a text saying how the
// child ended when it did not finish normally or within kChildDeadline.
inline std::string RunInChild(const std::function<std::string()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        // What the work throws ends the child here, told as its text, rather than going on in
        // the child's copy of the test program.
        std::string text;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = "[the child threw: " + ErrorMessage(e) + "]";
        } catch (...) {
            text = "[the child threw]";
        }
        std::size_t at = 0;
        while (at < text.size()) {
            const ssize_t n = ::write(pipeEnds[1], text.data() + at, text.size() - at);
            if (n <= 0)
                ::_exit(2);
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    std::string text;
    char buffer[4096];
    bool late = false;
    for (;;) {
        if (!ReadableBefore(pipeEnds[0], deadline)) {
            late = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    const std::optional<int> status = EndOf(child);
    if (late || !status)
        return text + "[child killed at its deadline]";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return text + "[child ended abnormally, status " + std::to_string(*status) + "]";
    return text;
}

// OtherProcess is another process holding something the test needs held (a lock, a FIFO's reading
// end): `act` runs in a forked child and calls ready() once it holds it; the child keeps it until
// this object is destroyed, or lets go sooner by returning. Construction returns once ready() was
// called or the child ended.
class OtherProcess {
public:
    explicit OtherProcess(const std::function<void(const std::function<void()>& ready)>& act)
    {
        int readyEnds[2];
        if (::pipe(readyEnds) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(readyEnds[0]);
            try {
                act([&] { (void)!::write(readyEnds[1], "r", 1); });
            } catch (...) {
                ::_exit(1);  // the test sees it was never ready; only the parent runs the tests on
            }
            ::close(readyEnds[1]);
            for (;;)
                ::pause();
        }
        ::close(readyEnds[1]);
        ready_ = HeardFrom(readyEnds[0]) && child_ > 0;
    }
    ~OtherProcess()
    {
        if (child_ <= 0)
            return;
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    bool ready() const { return ready_; }

private:
    pid_t child_ = -1;
    bool ready_ = false;
};

}  // namespace tavrel::test
