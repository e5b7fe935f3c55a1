// The command under a small address-space limit, in a child process: it ends with
// "Out of memory" before writing anything, and the same process then compresses a small
// file as if nothing had happened.
#include "child_process.h"
#include "compress.h"
#include "file_descriptor.h"
#include "platform_error.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrel::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr std::int64_t kMiB = 1 << 20;

std::int64_t AddressSpaceInUse()
{
    std::int64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// What the user would see, one text a line.
std::string Attempt(const std::string& input, const std::string& output)
{
    RecordingView view(input, output);
    try {
        Compress(view);
    } catch (const PlatformError& e) {
        view.shown.push_back(std::string("error: ") + e.what());
    }
    std::string text;
    for (const auto& shown : view.shown)
        text += shown + "\n";
    return text;
}

std::string SparseFile(const std::string& path, std::int64_t size)
{
    FileDescriptor fd(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    EXPECT_TRUE(fd.valid() && ::ftruncate(fd.get(), size) == 0);
    return path;
}

struct Limit {
    const char* name;
    std::int64_t inputBytes;
    std::int64_t reservedBytes;  // address space already taken when the command starts
    std::int64_t headroom;       // what the limit leaves above that
};

void PrintTo(const Limit& limit, std::ostream* out)
{
    *out << limit.name;
}

class MemoryLimit : public ::testing::TestWithParam<Limit> {};

TEST_P(MemoryLimit, EndsWithOutOfMemoryAndKeepsWorking)
{
    if (kAddressSanitizer)
        GTEST_SKIP() << "an address-sanitized process holds terabytes of shadow address space, "
                        "so an address-space limit cannot be tried on it";
    const Limit limit = GetParam();
    Sandbox box;
    const std::string big = SparseFile(box / "big.bin", limit.inputBytes);
    const std::string small = box.File("small.bin", std::string(12, '\0'));

    const std::string seen = RunInChild([&] {
        if (limit.reservedBytes > 0 &&
            ::mmap(nullptr, static_cast<std::size_t>(limit.reservedBytes), PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0) == MAP_FAILED)
            return std::string("cannot reserve address space");
        const auto cap = static_cast<rlim_t>(AddressSpaceInUse() + limit.headroom);
        const rlimit rl{cap, cap};
        if (::setrlimit(RLIMIT_AS, &rl) != 0)
            return std::string("cannot set the limit");
        return Attempt(big, box / "big.txt") + "--\n" + Attempt(small, box / "small.txt");
    });

    EXPECT_EQ(seen,
              "error: Out of memory\n"
              "--\n"
              "Label4: Binary legth: 108\n"
              "max 108\n"
              "position 0\n"
              "Label5: Compressed length: 81 (27%)\n"
              "message: Done\n");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(box.root()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"big.bin", "small.bin", "small.txt"}));
    EXPECT_EQ(ReadBytes(box / "small.txt"), PlainTokenTextOf(std::string(12, '\0')));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MemoryLimit,
    ::testing::Values(
        // The need, checked before allocating, is above the limit.
        Limit{"NeedAboveTheLimit", 1024 * kMiB, 0, 128 * kMiB},
        // The need fits under the limit, but what is left of it does not: the allocation fails.
        Limit{"AllocationRefused", 48 * kMiB, 1024 * kMiB, 16 * kMiB}),
    [](const ::testing::TestParamInfo<Limit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrel::test
