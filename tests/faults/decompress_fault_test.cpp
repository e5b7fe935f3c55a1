// These tests set the decoder against refused texts, kills and full disks. Each row runs twice,
// to a new output and over an old one: the old output comes out byte for byte as it was, a new
// one never appears, the token text is never touched and nothing else is left behind.
#include "child_process.h"
#include "command_outcome.h"
#include "decompress.h"
#include "recording_view.h"
#include "sandbox.h"
#include "signal_cleanup.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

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

const std::vector<DecompressRow> kDecompressRows = {
    {"TokenThatIsNoToken", [] { return "8a\r\nb\r\nx\r\n"; }, Refused("3 is not a token")},
    {"RunSplitInTwo", [] { return "4a\r\n4a\r\n"; }, Refused("2")},
    {"FaultAfterManyBlocks", [] { return LongText() + "9a\r\n"; }, Refused("")},
    {"KilledWhileWriting", LongText, EndedBy(SIGKILL), Here, SIGKILL},
    {"TerminatedWhileWriting", LongText, EndedBy(SIGTERM), Here, SIGTERM},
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
        const DiskState before = ReadTree(box.root());

        std::string ending;
        if (row.killedBy != 0) {
            ending = DecompressKilled(input, output, row.killedBy);
        } else {
            RecordingDecompressView view(input, output);
            ending = ErrorOf(Decompress, view);
        }
        if (row.killedBy != 0 || row.ending.starts_with("Stream"))
            EXPECT_EQ(ending, row.ending);
        else
            EXPECT_EQ(ending.rfind("Cannot decode \"" + input + "\". " + row.ending, 0), 0u) << ending;
        EXPECT_EQ(ReadTree(box.root()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DecompressFaults, ::testing::ValuesIn(kDecompressRows),
                         [](const ::testing::TestParamInfo<DecompressRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tavrel::test
