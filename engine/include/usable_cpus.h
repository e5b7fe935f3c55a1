#pragma once

namespace tavrel {

// Counts the CPUs this process may run on: those of its affinity mask (taskset, a container's
// cpuset), which may be fewer than the machine has; at least 1.
unsigned UsableCpus();

}  // namespace tavrel
