#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrel::test {

// A sanitized process holds terabytes of shadow address space: no limit on it can be tried.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline std::int64_t AddressSpaceInUse()
{
    std::int64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// Sets the soft limit on address space to what is in use plus `headroom`; returns the old one.
inline rlimit LimitAddressSpace(std::int64_t headroom)
{
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    const rlimit limit{static_cast<rlim_t>(AddressSpaceInUse() + headroom), old.rlim_max};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::abort();
    return old;
}

}  // namespace tavrel::test
