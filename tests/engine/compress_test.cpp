#include "child_process.h"
#include "command_outcome.h"
#include "commands/saving.h"
#include "compress.h"
#include "error_texts.h"
#include "expected_texts.h"
#include "locks.h"
#include "platform_error.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace tavrel {
namespace {

using test::ReadBytes;
using test::RecordingView;
using test::WriteBytes;

class CompressTest : public ::testing::Test {
protected:
    std::string Input(const std::string& bytes)
    {
        WriteBytes(dir / "input", bytes);
        return dir / "input";
    }

    test::Sandbox dir;
};

struct Example {
    std::string bytes;
    std::string binaryLength;
    std::string compressedLength;
};

TEST_F(CompressTest, ShowsLengthsAndSavingAndWritesTheTokenText)
{
    const std::vector<Example> examples = {
        {std::string(12, '\x00'), "Binary legth: 108", "Compressed length: 81 (27%)"},
        {std::string(12, '\x55'), "Binary legth: 108", "Compressed length: 321 (-213%)"},
        {std::string(22, '\x00'), "Binary legth: 198", "Compressed length: 151 (47%)"},
        {std::string(23, '\x00'), "Binary legth: 207", "Compressed length: 158 (24%)"},
        {std::string(112, '\x00'), "Binary legth: 1008", "Compressed length: 781 (22%)"},
        // Below 100 characters the saving is 100 (L - T) div L.
        {"\x0F\xF0", "Binary legth: 18", "Compressed length: 19 (-5%)"},
        {"\xFF", "Binary legth: 9", "Compressed length: 4 (55%)"},
        {std::string(11, '\x55'), "Binary legth: 99", "Compressed length: 294 (-196%)"},
        {"", "Binary legth: 0", "Compressed length: 0 (0%)"},
    };
    for (const auto& e : examples) {
        RecordingView view(Input(e.bytes), dir / "output");
        EXPECT_EQ(test::ErrorOf(Compress, view), "");
        const std::vector<std::string> shown = test::ShownByCompress(e.bytes);
        EXPECT_EQ(view.shown, shown);
        EXPECT_EQ(shown[0], "Label4: " + e.binaryLength);
        EXPECT_EQ(shown[3], "Label5: " + e.compressedLength);
        EXPECT_EQ(ReadBytes(dir / "output"), test::PlainTokenTextOf(e.bytes)) << e.binaryLength;
    }
}

TEST_F(CompressTest, AMissingInputOnlyShowsAMessage)
{
    for (const std::string& path : {std::string("C:\\"), std::string(""), dir / "missing", dir.root().string()}) {
        RecordingView view(path, "C:\\");
        EXPECT_EQ(test::ErrorOf(Compress, view), "");
        EXPECT_EQ(view.shown, std::vector<std::string>{"message: Input file does not exist!"});
    }
    EXPECT_FALSE(std::filesystem::exists("C:\\"));
}

TEST_F(CompressTest, ReplacesAnExistingOutputWholeAndRepeatsExactly)
{
    WriteBytes(dir / "output", std::string(5000, 'x'));
    RecordingView first(Input(std::string(40, '\xA5')), dir / "output");
    ASSERT_EQ(test::ErrorOf(Compress, first), "");
    const std::string written = ReadBytes(dir / "output");
    EXPECT_EQ(written, test::PlainTokenTextOf(std::string(40, '\xA5')));

    RecordingView again(dir / "input", dir / "output");
    ASSERT_EQ(test::ErrorOf(Compress, again), "");
    EXPECT_EQ(again.shown, first.shown);
    EXPECT_EQ(ReadBytes(dir / "output"), written);
}

// The input is read once to measure and once to write. A writer that ignores the lock may
// change it in between; what is shown and written must still agree, or the run must fail.
TEST_F(CompressTest, WritesOnlyWhatItMeasured)
{
    const std::size_t mebibyte = 1 << 20;
    std::string bytes(2 * mebibyte + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    std::string complement = bytes;
    for (char& c : complement)
        c = static_cast<char>(~c);
    const std::string expected = test::PlainTokenTextOf(bytes);

    struct Case {
        const char* name;
        const char* when;        // the change comes right after this text is shown
        std::size_t resizeTo;    // 0 writes `replacement` over the file instead
        std::string replacement;
        std::string error;       // "" means the run must end with "Done"
        std::string written;     // the output afterwards is the text of these bytes; a failed run leaves none
    };
    const std::vector<Case> cases = {
        // The read stops at the size at open: a file that grows is never read past it.
        {"grows", "measure 0/", 3 * mebibyte, "", "", bytes},
        {"shrinks before it is measured", "measure 0/", mebibyte + 3, "", "Stream read error", ""},
        {"shrinks before it is written", "Label5", mebibyte + 3, "", "Stream read error", ""},
        {"other bytes, shorter text", "Label5", 0, std::string(bytes.size(), '\0'), "Stream read error", ""},
        // The complement has the same runs, so the same length: only the file's modification
        // time tells. Lengthened as well, it may only have been appended to, and passes.
        {"other bytes, same length", "Label5", 0, complement, "Stream read error", ""},
        {"other bytes, same length, and more", "Label5", 0, complement + "more", "", complement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "output");
        RecordingView view(Input(bytes), dir / "output");
        // The input is marked as written long ago, so that a write now gives it another
        // modification time, however coarse the file system's clock.
        std::filesystem::last_write_time(view.input, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        view.onShow = [&](const std::string& shown) {
            if (shown.rfind(c.when, 0) != 0)
                return;
            if (c.resizeTo > 0)
                ASSERT_EQ(::truncate(view.input.c_str(), static_cast<off_t>(c.resizeTo)), 0);
            else
                WriteBytes(view.input, c.replacement);
        };
        EXPECT_EQ(test::ErrorOf(Compress, view), c.error);
        EXPECT_EQ(view.shown[0], "Label4: " + test::BinaryLengthText(bytes));
        if (c.error.empty()) {
            EXPECT_EQ(ReadBytes(dir / "output"), c.written == bytes ? expected : test::PlainTokenTextOf(c.written));
            EXPECT_EQ(view.shown[3], "Label5: " + test::CompressedLengthText(bytes));
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir / "output"));
        }
    }
}

TEST_F(CompressTest, TheInputCanNeverBeItsOwnOutput)
{
    const std::string bytes(30, '\x5A');
    const std::string input = Input(bytes);
    ASSERT_EQ(::link(input.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(::symlink(input.c_str(), (dir / "soft").c_str()), 0);
    for (const std::string& output : {input, dir / "hard", dir / "soft"}) {
        RecordingView view(input, output);
        EXPECT_EQ(test::ErrorOf(Compress, view), "Cannot create file \"" + output +
                                 "\". The process cannot access the file because it is being used by another process.");
        ASSERT_EQ(view.shown.size(), 4u);
        EXPECT_EQ(view.shown[3], "Label5: Compressed length: 747 (-238%)");
        EXPECT_EQ(ReadBytes(input), bytes);
    }
}

// The input is closed last: still locked while "Done" is shown, until it is dismissed, against
// readers too, who would otherwise share it.
TEST_F(CompressTest, TheInputStaysLockedWhileDoneIsShown)
{
    const std::string input = Input(std::string(12, '\x00'));
    RecordingView view(input, dir / "output");
    std::vector<bool> lockedAtEachShow;
    view.onShow = [&](const std::string&) {
        lockedAtEachShow.push_back(!test::LockedByAnother(input).valid() &&
                                   !test::LockedByAnother(input, LOCK_SH).valid());
    };
    ASSERT_EQ(test::ErrorOf(Compress, view), "");
    ASSERT_EQ(view.shown.back(), "message: Done");
    EXPECT_EQ(lockedAtEachShow, std::vector<bool>(view.shown.size(), true));
    EXPECT_TRUE(test::LockedByAnother(input).valid());
}

TEST_F(CompressTest, AnInputLockedByAnotherHolderCannotBeOpened)
{
    const std::string input = Input("abc");
    const FileDescriptor holder = test::LockedByAnother(input);
    ASSERT_TRUE(holder.valid());
    RecordingView view(input, dir / "output");
    EXPECT_EQ(test::ErrorOf(Compress, view), "Cannot open file \"" + input +
                             "\". The process cannot access the file because it is being used by another process.");
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "output"));
}

TEST_F(CompressTest, SpecialFilesNeitherHangNorFlood)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    RecordingView fifoInput(dir / "fifo", dir / "output");
    EXPECT_EQ(test::ErrorOf(Compress, fifoInput), "Cannot open file \"" + dir / "fifo" + "\". Not a regular file");
    RecordingView zeroInput("/dev/zero", dir / "output");
    EXPECT_EQ(test::ErrorOf(Compress, zeroInput), "Cannot open file \"/dev/zero\". Not a regular file");

    RecordingView fifoOutput(Input("abc"), dir / "fifo");
    EXPECT_EQ(test::ErrorOf(Compress, fifoOutput), "Cannot create file \"" + dir / "fifo" + "\". No such device or address");
}

// ".." after a symbolic link to a folder goes up from the link's target, as the kernel goes:
// the message names that folder's file, not one beside the link.
TEST_F(CompressTest, MessagesNameTheFileFoundThroughALinkAndDotDot)
{
    std::filesystem::create_directories(dir / "real/sub");
    std::filesystem::create_directory_symlink(dir / "real/sub", dir / "lnk");
    RecordingView view(Input("abc"), dir / "lnk/../missing/out.txt");
    EXPECT_EQ(test::ErrorOf(Compress, view),
              "Cannot create file \"" + dir / "real/missing/out.txt" + "\". No such file or directory");
}

TEST_F(CompressTest, AWriteThatCannotCompleteIsAnErrorNotDone)
{
    RecordingView view(Input(std::string(100, '\x01')), "/dev/full");
    EXPECT_EQ(test::ErrorOf(Compress, view), "Stream write error");
    ASSERT_EQ(view.shown.size(), 5u);
    EXPECT_EQ(view.shown[3].rfind("Label5: ", 0), 0u);
    EXPECT_EQ(view.shown.back(), "write 0/100");
    EXPECT_EQ(test::ProgressText(*view.progress), "write 100/100");
}

// Where no second thread can start (a thread limit), the caller writes the whole text: the bar
// moves a chunk of input at a time from the first chunk on, between checkpoints that could end a
// cancelled run, and the text is the one measured. The test runs in a child that gives up root,
// whom the limit would not bind.
TEST_F(CompressTest, OnOneThreadTheWritingShowsEachChunk)
{
    constexpr std::int64_t kChunk = 1 << 20;
    std::filesystem::permissions(dir.root(), std::filesystem::perms::all);
    const std::string bytes = test::RandomBytes(4 << 20, 21);
    const std::string input = Input(bytes);
    const std::string seen = test::RunInChild([&] {
        if (const std::string refusal = test::LimitThreadsAsNobody(); !refusal.empty())
            return refusal;
        RecordingView view(input, dir / "output");
        std::optional<std::int64_t> lastCheckpoint;  // holds the bytes told written at the last checkpoint
        std::int64_t widest = 0;
        std::int64_t mostAtACheckpoint = 0;
        const auto written = [&] { return view.In(Phase::Write) ? std::optional(view.progress->done) : std::nullopt; };
        view.onShow = [&](const std::string&) { lastCheckpoint = written(); };
        view.onKeepAlive = [&] {
            if (!lastCheckpoint)
                return;
            widest = std::max(widest, *written() - *lastCheckpoint);
            lastCheckpoint = written();
            mostAtACheckpoint = std::max(mostAtACheckpoint, *lastCheckpoint);
        };
        const std::string error = test::ErrorOf(Compress, view);
        if (!error.empty())
            return error;
        // The last chunk is told by its checkpoint, before the text goes into place.
        if (mostAtACheckpoint != static_cast<std::int64_t>(bytes.size()))
            return "the checkpoints saw at most " + std::to_string(mostAtACheckpoint) + " bytes";
        return widest <= kChunk ? std::string("each chunk")
                                : "a checkpoint after " + std::to_string(widest) + " bytes";
    });
    EXPECT_EQ(seen, "each chunk");
    EXPECT_TRUE(ReadBytes(dir / "output") == test::PlainTokenTextOf(bytes));
}

TEST_F(CompressTest, AnUncreatableOutputLeavesTheLabelsSetAndNoDone)
{
    RecordingView view(Input(std::string(12, '\0')), dir / "no-such-folder/output");
    EXPECT_EQ(test::ErrorOf(Compress, view), "Cannot create file \"" + dir / "no-such-folder/output" + "\". No such file or directory");
    EXPECT_EQ(view.shown.back(), "Label5: Compressed length: 81 (27%)");
}

TEST(Saving, DividesByTheHundredthOfTheBitLengthInSixtyFourBits)
{
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cases = {
        {108, 81, 27},
        {108, 321, -213},
        {198, 151, 47},  // 100 (L - T) div L would give 23 instead
        {207, 158, 24},
        {18, 19, -5},
        {0, 0, 0},
        // The token text of 100 MB of 0x55 is longer than 2^31 characters.
        {900000000, 2699999997, -199},
        {9 * std::int64_t{300000000}, 8099999997, -199},
    };
    for (const auto& [bitLength, tokenLength, saving] : cases)
        EXPECT_EQ(Saving(bitLength, tokenLength), saving) << bitLength << " " << tokenLength;
}

TEST(Saving, AgreesWithWholeSharesCountedApart)
{
    std::mt19937_64 random(3);
    for (int round = 0; round < 20000; ++round) {
        const auto bitLength = static_cast<std::int64_t>(round % 2 ? random() % 300 : random() % 3000000000);
        const auto tokenLength =
            bitLength == 0 ? 0 : static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(3 * bitLength));
        EXPECT_EQ(Saving(bitLength, tokenLength), test::PlainSaving(bitLength, tokenLength))
            << bitLength << " " << tokenLength;
    }
}

TEST(ErrorReportText, AddsAFullStopAfterCharactersThatSortAfterIt)
{
    EXPECT_EQ(ErrorReportText("Out of memory"), "Out of memory.");
    EXPECT_EQ(ErrorReportText("Stream write error"), "Stream write error.");
    EXPECT_EQ(ErrorReportText("Ends with a stop."), "Ends with a stop.");
    EXPECT_EQ(ErrorReportText("Ends with a bracket)"), "Ends with a bracket)");
    EXPECT_EQ(ErrorReportText("Ends with 7"), "Ends with 7.");
}

}  // namespace
}  // namespace tavrel
