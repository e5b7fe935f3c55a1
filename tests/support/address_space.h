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

// Does what LimitAddressSpace does, for a forked child of a process that has done other work before
// (the tests before it): memory it freed is still mapped, counted as in use, and malloc would hand
// it out again, so the headroom alone would not say what fits. Under a limit of what is in use, the
// child first takes for good every block that memory can still give, largest first, and only then
// grants the headroom, which is then all the room it has. Returns the old limit.
inline rlimit LimitAddressSpaceToHeadroomAlone(std::int64_t headroom)
{
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    const auto inUse = static_cast<rlim_t>(AddressSpaceInUse());
    const auto limitTo = [&](rlim_t bytes) {
        const rlimit limit{bytes, old.rlim_max};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            std::abort();
    };
    limitTo(inUse);
    // The blocks are chained through their first bytes and the chain is kept where the compiler
    // must assume it is read, so that none of the allocations can be left out.
    static void* volatile held = nullptr;
    for (std::size_t size = std::size_t{1} << 24; size >= sizeof(void*); size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = held;
            held = block;
        }
    }
    limitTo(inUse + static_cast<rlim_t>(headroom));
    return old;
}

}  // namespace tavrel::test
