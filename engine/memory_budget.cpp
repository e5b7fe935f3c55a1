/*
 * Refuses a large allocation up front by comparing it with two limits: the memory the kernel
 * reports as available and the process's address space limit. A limit that can't be read is
 * skipped.
 */
#include "memory_budget.h"

#include "platform_error.h"

#include <fstream>
#include <string>
#include <sys/resource.h>

namespace tavrel {

namespace {

// MemAvailable from /proc/meminfo in bytes, or -1 when it can't be read.
std::int64_t AvailableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    const std::string key = "MemAvailable:";
    for (std::string line; std::getline(meminfo, line);) {
        // The figure is in kB: "MemAvailable: 2048 kB" gives 2097152, as stoll skips leading
        // spaces and stops after the digits.
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return -1;
}

}  // namespace

void EnsureMemoryAvailable(std::int64_t bytes)
{
    const std::int64_t available = AvailableMemory();
    if (available >= 0 && bytes > available)
        throw PlatformError(kOutOfMemory);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<std::uint64_t>(bytes) > limit.rlim_cur)
        throw PlatformError(kOutOfMemory);
}

}  // namespace tavrel
