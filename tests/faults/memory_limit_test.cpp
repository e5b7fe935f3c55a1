// These tests run the command under a small address-space limit, in a child process. Its
// memory does not grow with the input: a file larger than the limit compresses. Under a limit
// too small for its buffers it ends with "Out of memory", an old output as it was, and once the
// limit is raised the same process compresses as if nothing had happened.
#include "address_space.h"
#include "child_process.h"
#include "command_outcome.h"
#include "compress.h"
#include "expected_texts.h"
#include "recording_view.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace tavrel::test {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// Returns what the user would see, one text a line.
std::string Attempt(const std::string& input, const std::string& output)
{
    RecordingView view(input, output);
    if (const std::string error = ErrorOf(Compress, view); !error.empty())
        view.shown.push_back("error: " + error);
    std::string text;
    for (const auto& shown : view.shown)
        text += shown + "\n";
    return text;
}

// Returns what a run on `bytes` zero bytes shows, as far as it gets: by default, to "Done".
std::string ShownForZeros(std::int64_t bytes, Reach reach = Reach::Done)
{
    // A group of zeros is "8a" and "b", each with CR LF; the last "b" is never written.
    std::string text;
    for (const auto& shown : ShownByCompress(9 * bytes, 7 * bytes - 3, reach))
        text += shown + "\n";
    return text;
}

class MemoryLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kSanitized)
            GTEST_SKIP() << "a sanitized process holds terabytes of shadow address space, "
                            "so an address-space limit cannot be tried on it";
    }

    Sandbox box;
    const std::string small = box.File("small.bin", std::string(12, '\0'));
};

TEST_F(MemoryLimit, AnInputLargerThanTheLimitCompresses)
{
    const std::int64_t size = 64 * kMiB;
    const std::string big = box.File("big.bin", "");
    std::filesystem::resize_file(big, size);
    const std::string seen = RunInChild([&] {
        LimitAddressSpace(32 * kMiB);
        return Attempt(big, box / "big.txt");
    });
    EXPECT_EQ(seen, ShownForZeros(size));
    EXPECT_EQ(std::filesystem::file_size(box / "big.txt"), static_cast<std::uintmax_t>(7 * size - 3));
}

TEST_F(MemoryLimit, TooLittleForTheBuffersEndsWithOutOfMemoryAndKeepsWorking)
{
    box.File("refused.txt", "an older output\r\n");
    const std::string seen = RunInChild([&] {
        const rlimit old = LimitAddressSpaceToHeadroomAlone(kMiB);
        const std::string refused = Attempt(small, box / "refused.txt");
        ::setrlimit(RLIMIT_AS, &old);
        return refused + "--\n" + Attempt(small, box / "small.txt");
    });
    // The measuring pass fits; the blocks of the writing do not.
    const std::string refused = ShownForZeros(12, Reach::Writing) + "error: Out of memory\n";
    EXPECT_EQ(seen, refused + "--\n" + ShownForZeros(12));
    EXPECT_EQ(Names(box.root()), (std::set<std::string>{"refused.txt", "small.bin", "small.txt"}));
    EXPECT_EQ(ReadBytes(box / "refused.txt"), "an older output\r\n");
    EXPECT_EQ(ReadBytes(box / "small.txt"), PlainTokenTextOf(std::string(12, '\0')));
}

}  // namespace
}  // namespace tavrel::test
