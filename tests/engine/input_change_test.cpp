// A program that ignores the lock rewrites the input while a command reads it, keeping its size
// and giving it a modification time in the same second, or putting back the one it had (as
// cp -p and touch -r do). Each command notices, and fails with "Stream read error" rather than
// show or write what no version of the file holds.
#include "command_outcome.h"
#include "compress.h"
#include "decompress.h"
#include "fifo_reader.h"
#include "measure.h"
#include "recording_view.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace tavrel {
namespace {

using test::RecordingMeasureView;

// The input's modification time before the run: an hour ago, halfway through its second.
const timespec kWritten = {::time(nullptr) - 3600, 500000000};

enum class Time { SameSecondOtherNanosecond, PutBack };

// Writes `bytes` over the file in place, then sets its modification time.
void Rewrite(const std::string& path, const std::string& bytes, Time time)
{
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const timespec modified = time == Time::PutBack ? kWritten : timespec{kWritten.tv_sec, kWritten.tv_nsec + 1};
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes the file and sets its modification time, early in a second of the clock, so that the
// run's rewrite, some milliseconds later, comes within the same second: only a nanosecond
// part tells its times from those before.
std::string Prepare(test::Sandbox& box, const std::string& name, const std::string& bytes)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_nsec > 600000000)
        std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000 - now.tv_nsec));
    const std::string path = box.File(name, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, kWritten};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

// Returns bytes whose token text is as long as that of `bytes`: each one's complement has the
// same runs.
std::string Complement(std::string bytes)
{
    for (char& c : bytes)
        c = static_cast<char>(~c);
    return bytes;
}

class InputChange : public ::testing::TestWithParam<Time> {};

// Compress reads the input once to measure and once to write: the rewrite comes in between.
TEST_P(InputChange, CompressNoticesARewriteBetweenItsReads)
{
    test::Sandbox box;
    const std::string bytes = test::RandomBytes((2 << 20) + 5, 21);
    const std::string input = Prepare(box, "in.bin", bytes);
    test::RecordingView view(input, box / "out.txt");
    view.onShow = [&](const std::string& shown) {
        if (shown.rfind("Label5", 0) == 0)
            Rewrite(input, Complement(bytes), GetParam());
    };
    EXPECT_EQ(test::ErrorOf(Compress, view), "Stream read error");
    EXPECT_FALSE(std::filesystem::exists(box / "out.txt"));
}

// Measure reads the input once: the rewrite comes while it does.
TEST_P(InputChange, MeasureNoticesARewriteWhileItReads)
{
    test::Sandbox box;
    const std::string bytes = test::RandomBytes((2 << 20) + 5, 22);
    const std::string input = Prepare(box, "in.bin", bytes);
    RecordingMeasureView view(input);
    view.onKeepAlive = [&, done = false]() mutable {
        if (!std::exchange(done, true))
            Rewrite(input, Complement(bytes), GetParam());
    };
    EXPECT_EQ(test::ErrorOf(Measure, view), "Stream read error");
    EXPECT_FALSE(view.measurement);
}

// Decompress into a file reads the token text once, into a stream twice, to check it whole
// before a byte goes out: the rewrite comes while it reads into the file, and between the
// reads into a FIFO. The new text is as valid as the old, of another byte: a zero byte's
// tokens give way to those of 0xFF, as many characters.
TEST_P(InputChange, DecompressNoticesARewrite)
{
    const std::string zeros(800000, '\0');
    for (const bool toFifo : {false, true}) {
        SCOPED_TRACE(toFifo ? "into a FIFO" : "into a file");
        test::Sandbox box;
        test::RecordingView compress(box.File("in.bin", zeros), box / "made.txt");
        ASSERT_TRUE(Compress(compress.Request(), compress));
        const std::string text = test::ReadBytes(box / "made.txt");
        ASSERT_EQ(text.substr(0, 7), "8a\r\nb\r\n");
        const std::string input = Prepare(box, "in.tokens", text);
        const std::string rewritten = "8b\r\nb\r\n" + text.substr(7);
        ASSERT_EQ(rewritten.size(), text.size());
        const std::string output = box / (toFifo ? "fifo" : "back.bin");
        // Whatever reaches the stream is read as it comes, so that a fault can't stall the run.
        std::optional<test::FifoReader> fifo;
        if (toFifo) {
            ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
            fifo.emplace(output);
        } else {
            box.File("back.bin", "the old output");
        }
        test::RecordingDecompressView view(input, output);
        // Into a FIFO, the first read is through once progress has passed every character.
        view.onKeepAlive = [&, done = false]() mutable {
            if (!done && (!toFifo || (view.progress && view.progress->done >= static_cast<std::int64_t>(text.size())))) {
                done = true;
                Rewrite(input, rewritten, GetParam());
            }
        };
        EXPECT_EQ(test::ErrorOf(Decompress, view), "Stream read error");
        if (fifo) {
            EXPECT_EQ(fifo->Stop(), 0u) << "bytes went out to the stream";
        } else {
            EXPECT_TRUE(test::ReadBytes(output) == "the old output") << "the old output changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Times, InputChange,
                         ::testing::Values(Time::SameSecondOtherNanosecond, Time::PutBack),
                         [](const ::testing::TestParamInfo<Time>& row) {
                             return row.param == Time::PutBack ? std::string("TimePutBack")
                                                               : std::string("SameSecondOtherNanosecond");
                         });

}  // namespace
}  // namespace tavrel
