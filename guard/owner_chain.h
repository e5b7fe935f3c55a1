#pragma once

#include "descriptor.h"

#include <optional>
#include <sys/types.h>
#include <vector>

namespace tavrel::run_guard {

// A process whose end ends the run, held by a pidfd: the pidfd turns readable when it ends, and
// its number can't name another process meanwhile.
struct Owner {
    pid_t pid;
    Descriptor pidfd;
};

// Opens a pidfd for process pid; the caller then checks that the number still names the process
// it means.
Descriptor OpenProcess(pid_t pid);

// Returns the processes whose end ends a run that process `start` (held by start_pidfd) makes:
// its parent and, under make, every process from there up to what started make. make waits for
// its recipe whatever became of its starter, the recipe's shell for scripts/foreground whatever
// became of make, and scripts/foreground for its command whatever became of the shell, so none
// of them would end the run by ending. Returns nothing when one of them has ended already.
std::optional<std::vector<Owner>> OwnerChain(pid_t start, const Descriptor& start_pidfd);

// Returns true while the process that pidfd holds has not ended.
bool Runs(const Descriptor& pidfd);

}  // namespace tavrel::run_guard
