// Two runs go to the same new output at once, many times over: whenever a run says "Done", the
// path holds the whole token text of one of the two inputs, and nothing else is left behind.
#include "child_process.h"
#include "compress.h"
#include "platform_error.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

// Compresses in a child process; it ends with 0 after "Done".
pid_t StartCompress(const std::string& input, const std::string& output)
{
    const pid_t child = ::fork();
    if (child == 0) {
        RecordingView view(input, output);
        bool done = false;
        try {
            done = Compress(view.Request(), view);
        } catch (const PlatformError&) {
        }
        ::_exit(done ? 0 : 1);
    }
    return child;
}

bool SaysDone(pid_t child)
{
    const std::optional<int> status = EndOf(child);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST(Concurrency, TwoRunsToOneNewOutputNeverLeaveLessThanAWholeText)
{
    Sandbox box;
    const std::string a = RandomBytes(64 << 10, 21);
    const std::string b = RandomBytes(48 << 10, 22);
    const std::set<std::string> texts = {PlainTokenTextOf(a), PlainTokenTextOf(b)};
    box.File("a.bin", a);
    box.File("b.bin", b);
    int done = 0;
    for (int pair = 0; pair < 200; ++pair) {
        const pid_t first = StartCompress(box / "a.bin", box / "out.txt");
        const pid_t second = StartCompress(box / "b.bin", box / "out.txt");
        const int said = int{SaysDone(first)} + int{SaysDone(second)};
        done += said;
        if (said > 0) {
            ASSERT_TRUE(texts.contains(ReadBytes(box / "out.txt"))) << "pair " << pair;
        }
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(box.root()))
            names.insert(entry.path().filename().string());
        names.erase("out.txt");
        ASSERT_EQ(names, (std::set<std::string>{"a.bin", "b.bin"})) << "pair " << pair;
        fs::remove(box / "out.txt");
    }
    EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace tavrel::test
