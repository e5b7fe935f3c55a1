/*
 * Counts the CPUs the calling thread's affinity mask allows, from 1 to the machine's count, which
 * also serves where the mask can't be read.
 */
#include "usable_cpus.h"

#include <algorithm>
#include <sched.h>
#include <thread>

namespace tavrel {

unsigned UsableCpus()
{
    const unsigned machine = std::max(std::thread::hardware_concurrency(), 1u);
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return machine;
    return std::clamp(static_cast<unsigned>(CPU_COUNT(&cpus)), 1u, machine);
}

}  // namespace tavrel
