// These tests set the decoder against refused texts, kills and full disks. Each row runs twice,
// to a new output and over an old one: the old output comes out byte for byte as it was, a new
// one never appears, the token text is never touched and nothing else is left behind.
#include "child_process.h"
#include "command_outcome.h"
#include "decompress.h"
#include "files/file_descriptor.h"
#include "recording_view.h"
#include "sandbox.h"
#include "signal_cleanup.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace tavrel::test {
namespace {

const std::string kOldOutput = "old bytes";

std::string Here(Sandbox&)
{
    return ".";
}

struct DecompressRow {
    const char* name;
    std::function<std::string()> text;  // makes the token text the run decodes
    std::string ending;  // holds what the run ends with: its error, or how the process was ended
    std::function<std::string(Sandbox&)> outputFolder = Here;
    int killedBy = 0;  // the run is ended with this signal once it is writing
    // Changes the token text once the run is under way, as a writer that ignores the lock would.
    std::function<void(const std::string& input)> changeText{};
};

void PrintTo(const DecompressRow& row, std::ostream* out)
{
    *out << row.name;
}

std::string EndedBy(int signal)
{
    return "killed by signal " + std::to_string(signal);
}

// Runs Decompress in a child, ended by `signal` at its first pause after the first block of text.
std::string DecompressKilled(const std::string& input, const std::string& output, int signal)
{
    int writing[2];
    if (::pipe(writing) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(writing[0]);
        InstallSignalCleanup();
        RecordingDecompressView view(input, output);
        view.onKeepAlive = [&writing] {
            (void)!::write(writing[1], "w", 1);
            for (;;)
                ::pause();
        };
        (void)ErrorOf(Decompress, view);
        ::_exit(3);
    }
    ::close(writing[1]);
    const bool began = HeardFrom(writing[0]);
    ::kill(child, began ? signal : SIGKILL);
    const std::optional<int> status = EndOf(child);
    if (!began)
        return "the child ended before it wrote";
    if (!status || !WIFSIGNALED(*status))
        return "the child ended by itself";
    return EndedBy(WTERMSIG(*status));
}

// Returns a text long enough to be written in several blocks; it is made when a row is
// arranged, not at start-up.
std::string LongText()
{
    return PlainTokenTextOf(RandomBytes(3 << 20, 5));
}

std::string Refused(const std::string& line)
{
    return "Line " + line;
}

// Cuts the text in the middle of a line.
void CutText(const std::string& input)
{
    ASSERT_EQ(::truncate(input.c_str(), static_cast<off_t>(ReadBytes(input).size() / 2 + 1)), 0);
}

// Writes what is no token over the end of the text, keeping its length.
void RewriteText(const std::string& input)
{
    const FileDescriptor file(::open(input.c_str(), O_WRONLY | O_CLOEXEC));
    const off_t size = ::lseek(file.get(), 0, SEEK_END);
    ASSERT_EQ(::pwrite(file.get(), "x\r\n", 3, size - 3), 3);
}

const std::vector<DecompressRow> kDecompressRows = {
    {"TokenThatIsNoToken", [] { return "8a\r\nb\r\nx\r\n"; }, Refused("3 is not a token")},
    {"RunSplitInTwo", [] { return "4a\r\n4a\r\n"; }, Refused("2")},
    {"FaultAfterManyBlocks", [] { return LongText() + "9a\r\n"; }, Refused("")},
    {"KilledWhileWriting", LongText, EndedBy(SIGKILL), Here, SIGKILL},
    {"TerminatedWhileWriting", LongText, EndedBy(SIGTERM), Here, SIGTERM},
    // A text changed under the run is not what it was: that is said, not a fault of the new text.
    {"TextCutWhileRead", LongText, "Stream read error", Here, 0, CutText},
    {"TextRewrittenWhileRead", LongText, "Stream read error", Here, 0, RewriteText},
    {"DiskFull", [] { return PlainTokenTextOf(RandomBytes(200000, 6)); }, "Stream write error",
     [](Sandbox& box) { return box.MountSmallDisk("disk", 64 << 10) ? std::string("disk") : std::string(); }},
};

class DecompressFaults : public ::testing::TestWithParam<DecompressRow> {};

TEST_P(DecompressFaults, LeaveTheOldOutputOrNone)
{
    const DecompressRow& row = GetParam();
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "over an old output" : "to a new output");
        Sandbox box;
        const std::string folder = row.outputFolder(box);
        if (folder.empty())
            GTEST_SKIP() << "cannot mount a small file system here (needs CAP_SYS_ADMIN)";
        const std::string input = box.File("tokens.txt", row.text());
        const std::string output = box / (folder + "/back.bin");
        if (old)
            WriteBytes(output, kOldOutput);
        DiskState before = ReadTree(box.root());

        std::string ending;
        if (row.killedBy != 0) {
            ending = DecompressKilled(input, output, row.killedBy);
        } else {
            RecordingDecompressView view(input, output);
            if (row.changeText) {
                // The text's time is set far back, so that any write tells, however soon.
                const timespec longAgo[2] = {{1, 0}, {1, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), longAgo, 0), 0);
                view.onKeepAlive = [&row, &input, changed = false]() mutable {
                    if (!std::exchange(changed, true))
                        row.changeText(input);
                };
            }
            ending = ErrorOf(Decompress, view);
        }
        if (row.killedBy != 0 || row.ending.starts_with("Stream"))
            EXPECT_EQ(ending, row.ending);
        else
            EXPECT_EQ(ending.rfind("Cannot decode \"" + input + "\". " + row.ending, 0), 0u) << ending;
        DiskState after = ReadTree(box.root());
        if (row.changeText) {
            before.erase("tokens.txt");
            after.erase("tokens.txt");
        }
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecompressFaults, ::testing::ValuesIn(kDecompressRows),
                         [](const ::testing::TestParamInfo<DecompressRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavrel::test
