#include "owner_chain.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/syscall.h>

namespace tavrel::run_guard {
namespace {

// Returns the whole content of a file of /proc; nothing once the process is gone.
std::optional<std::string> ReadProcFile(pid_t pid, const char* name)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, static_cast<size_t>(got));
    }
}

// Returns the parent of process pid: 0 for none (the first process of a namespace), nothing once
// it is gone. The name in /proc/PID/stat may hold spaces and brackets; the fields after its last
// ')' are the state and then the parent.
std::optional<pid_t> ParentOf(pid_t pid)
{
    const std::optional<std::string> stat = ReadProcFile(pid, "stat");
    if (!stat)
        return std::nullopt;
    const size_t name_end = stat->rfind(')');
    if (name_end == std::string::npos || name_end + 4 > stat->size())
        return std::nullopt;
    const char* parent = stat->c_str() + name_end + 4;
    char* end = nullptr;
    const long value = std::strtol(parent, &end, 10);
    if (end == parent || value < 0)
        return std::nullopt;
    return static_cast<pid_t>(value);
}

// Returns the arguments process pid was started with (none for a zombie or a process gone).
std::vector<std::string> CommandLine(pid_t pid)
{
    std::vector<std::string> arguments;
    const std::optional<std::string> line = ReadProcFile(pid, "cmdline");
    if (!line)
        return arguments;
    for (size_t start = 0; start < line->size();) {
        const size_t end = std::min(line->find('\0', start), line->size());
        arguments.emplace_back(*line, start, end - start);
        start = end + 1;
    }
    return arguments;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsMake(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && (arguments[0] == "make" || EndsWith(arguments[0], "/make"));
}

// scripts/foreground runs as "bash .../foreground COMMAND...".
bool IsForeground(const std::vector<std::string>& arguments)
{
    return arguments.size() > 1 && EndsWith(arguments[1], "/foreground");
}

// make runs a recipe as "/bin/sh -c RECIPE".
bool IsShellCommand(const std::vector<std::string>& arguments)
{
    return arguments.size() > 1 && arguments[1] == "-c";
}

// What became of the parent of a process.
enum class Parent { held, none, gone };

// Opens the parent of child (held by child_pidfd). The parent it reads is the child's while the
// child still runs afterwards; once the pidfd is open, the child still having that parent shows
// that the number was the parent's when it was opened, as a child is handed to another process
// the moment its parent ends.
Parent OpenParent(pid_t child, const Descriptor& child_pidfd, std::optional<Owner>& parent)
{
    const std::optional<pid_t> pid = ParentOf(child);
    if (!pid || !Runs(child_pidfd))
        return Parent::gone;
    if (*pid == 0)
        return Parent::none;
    Descriptor pidfd = OpenProcess(*pid);
    if (!pidfd.valid() || ParentOf(child) != pid || !Runs(child_pidfd))
        return Parent::gone;
    parent = Owner{*pid, std::move(pidfd)};
    return Parent::held;
}

// Returns the arguments of owner, read while it runs.
std::optional<std::vector<std::string>> CommandLineOf(const Owner& owner)
{
    std::vector<std::string> arguments = CommandLine(owner.pid);
    if (!Runs(owner.pidfd))
        return std::nullopt;
    return arguments;
}

}  // namespace

Descriptor OpenProcess(pid_t pid)
{
    // Debian 12's C library declares pidfd_open without C linkage; the system call is the same.
    return Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool Runs(const Descriptor& pidfd)
{
    pollfd ended{pidfd.get(), POLLIN, 0};
    int ready;
    do
        ready = ::poll(&ended, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0;
}

std::optional<std::vector<Owner>> OwnerChain(pid_t start, const Descriptor& start_pidfd)
{
    std::vector<Owner> chain;
    std::optional<Owner> parent;
    Parent found = OpenParent(start, start_pidfd, parent);
    if (found == Parent::gone)
        return std::nullopt;
    if (found == Parent::none)
        return chain;
    chain.push_back(std::move(*parent));
    for (;;) {
        const Owner& owner = chain.back();
        const std::optional<std::vector<std::string>> arguments = CommandLineOf(owner);
        if (!arguments)
            return std::nullopt;
        const bool goes_between = IsMake(*arguments) || IsForeground(*arguments);
        if (!goes_between && !IsShellCommand(*arguments))
            return chain;
        parent.reset();
        found = OpenParent(owner.pid, owner.pidfd, parent);
        if (found == Parent::gone)
            return std::nullopt;
        if (found == Parent::none)
            return chain;
        if (!goes_between) {
            // A shell's command goes between only when make runs it.
            const std::optional<std::vector<std::string>> above = CommandLineOf(*parent);
            if (!above)
                return std::nullopt;
            if (!IsMake(*above))
                return chain;
        }
        chain.push_back(std::move(*parent));
    }
}

}  // namespace tavrel::run_guard
