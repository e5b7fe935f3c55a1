// The command under a small address-space limit, in a child process. Its memory does not grow
// with the input: a file larger than the limit compresses. Under a limit too small for its
// buffers it ends with "Out of memory", an old output as it was, and once the limit is raised
// the same process compresses as if nothing had happened.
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
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrel::test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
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

// Sets the soft limit on address space to what is in use plus `headroom`; returns the old one.
rlimit LimitAddressSpace(std::int64_t headroom)
{
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    const auto cap = static_cast<rlim_t>(AddressSpaceInUse() + headroom);
    const rlimit limit{cap, old.rlim_max};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::abort();
    return old;
}

std::string Shown(std::int64_t bytes, const std::string& ending)
{
    const std::int64_t L = 9 * bytes;
    const std::int64_t T = 7 * bytes - 3;  // a group of zeros is "8a" and "b", each with CR LF
    return "Label4: Binary legth: " + std::to_string(L) + "\nmax " + std::to_string(L) +
           "\nposition 0\nLabel5: Compressed length: " + std::to_string(T) + " (" +
           std::to_string(PlainSaving(L, T)) + "%)\n" + ending;
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kSanitizer)
            GTEST_SKIP() << "a sanitized process holds terabytes of shadow address space, "
                            "so an address-space limit cannot be tried on it";
    }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(box.root()))
            names.insert(entry.path().filename().string());
        return names;
    }

    Sandbox box;
    const std::string small = box.File("small.bin", std::string(12, '\0'));
};

TEST_F(MemoryLimit, AnInputLargerThanTheLimitCompresses)
{
    const std::int64_t size = 64 * kMiB;
    const std::string big = SparseFile(box / "big.bin", size);
    const std::string seen = RunInChild([&] {
        LimitAddressSpace(32 * kMiB);
        return Attempt(big, box / "big.txt");
    });
    EXPECT_EQ(seen, Shown(size, "message: Done\n"));
    EXPECT_EQ(std::filesystem::file_size(box / "big.txt"), static_cast<std::uintmax_t>(7 * size - 3));
}

TEST_F(MemoryLimit, TooLittleForTheBuffersEndsWithOutOfMemoryAndKeepsWorking)
{
    box.File("refused.txt", "an older output\r\n");
    const std::string seen = RunInChild([&] {
        const rlimit old = LimitAddressSpace(kMiB);
        const std::string refused = Attempt(small, box / "refused.txt");
        ::setrlimit(RLIMIT_AS, &old);
        return refused + "--\n" + Attempt(small, box / "small.txt");
    });
    EXPECT_EQ(seen, "Label4: Binary legth: 108\nmax 108\nerror: Out of memory\n--\n" + Shown(12, "message: Done\n"));
    EXPECT_EQ(Names(), (std::set<std::string>{"refused.txt", "small.bin", "small.txt"}));
    EXPECT_EQ(ReadBytes(box / "refused.txt"), "an older output\r\n");
    EXPECT_EQ(ReadBytes(box / "small.txt"), PlainTokenTextOf(std::string(12, '\0')));
}

}  // namespace
}  // namespace tavrel::test
