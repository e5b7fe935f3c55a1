/*
 * These tests run Measure against a view that records what it is shown, then compare the recorded
 * numbers, messages and progress with expected ones. The same bytes are measured twice, first by
 * path and then through a redirected standard input, and must give equal numbers. Further tests
 * cover inputs that can't be measured, a lock shared with another reader, and a modification time
 * that changes during the run. A failed run must leave no measurement in the view.
 */
#include "command_outcome.h"
#include "expected_texts.h"
#include "measure.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrel {
namespace {

using test::RecordingMeasureView;

// Standard input reads `path` while it lives.
class StandardInputFrom {
public:
    // The original standard input is duplicated first, so that the destructor can put it back.
    // Once dup2 has made descriptor 0 refer to the file, the extra descriptor can go: 0 keeps the
    // file open.
    explicit StandardInputFrom(const std::string& path) : saved_(::dup(STDIN_FILENO))
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StandardInputFrom()
    {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    int saved_;
};

// Returns the numbers from the plain renderings, which share no code with the engine.
Measurement Expected(const std::string& bytes)
{
    // The bit length is nine per byte, so twelve bytes give 108, and the saving is worked out from
    // that and the token length.
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto tokenLength = static_cast<std::int64_t>(test::PlainTokenTextOf(bytes).size());
    return {size, 9 * size, tokenLength, test::PlainSaving(9 * size, tokenLength)};
}

void ExpectMeasurement(const Measurement& shown, const Measurement& expected, const std::string& what)
{
    EXPECT_EQ(shown.size, expected.size) << what;
    EXPECT_EQ(shown.bitLength, expected.bitLength) << what;
    EXPECT_EQ(shown.tokenLength, expected.tokenLength) << what;
    EXPECT_EQ(shown.saving, expected.saving) << what;
}

TEST(Measure, ShowsWhatCompressWouldFromAFileAndFromStandardInput)
{
    test::Sandbox box;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"twelve 0x00", std::string(12, '\x00')},
        {"twelve 0x55", std::string(12, '\x55')},
        {"22 0x00", std::string(22, '\x00')},
        {"one 0xFF", "\xFF"},
        {"empty", ""},
        // This input runs over two chunks of the measuring pass and has an odd end.
        {"random", test::RandomBytes((2 << 20) + 7, 18)},
    };
    for (const auto& [name, bytes] : inputs) {
        const std::string path = box.File("input", bytes);
        const Measurement expected = Expected(bytes);

        RecordingMeasureView file(path);
        EXPECT_EQ(test::ErrorOf(Measure, file), "") << name;
        ASSERT_TRUE(file.measurement) << name;
        ExpectMeasurement(*file.measurement, expected, name + " from a file");
        EXPECT_EQ(file.messages, std::vector<std::string>{"Done"}) << name;
        const std::string size = std::to_string(bytes.size());
        ASSERT_TRUE(file.progress) << name;
        EXPECT_EQ(test::ProgressText(*file.progress), "measure " + size + "/" + size + " over") << name;

        // Opening the file anew starts reading at its first byte. The redirection ends with this
        // pass of the loop, before the next one writes other bytes to the same path.
        const StandardInputFrom redirected(path);
        RecordingMeasureView piped("-");
        EXPECT_EQ(test::ErrorOf(Measure, piped), "") << name;
        ASSERT_TRUE(piped.measurement) << name;
        ExpectMeasurement(*piped.measurement, expected, name + " from standard input");
        ASSERT_TRUE(piped.progress) << name;
        // The total stays unknown from standard input, even with a regular file behind it: twelve
        // bytes end as 12/? here and as 12/12 by path.
        EXPECT_EQ(test::ProgressText(*piped.progress), "measure " + size + "/? over") << name;
    }
    // Measuring leaves no file behind: the passes all wrote their input under this one name.
    EXPECT_EQ(test::Names(box.root()), std::set<std::string>{"input"});
}

TEST(Measure, FailsAsCompressDoes)
{
    test::Sandbox box;
    // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would hang the
    // test rather than fail.
    ASSERT_EQ(::mkfifo((box / "fifo").c_str(), 0644), 0);
    struct Case {
        std::string input;
        std::string message;  // the command shows this, or else
        std::string error;    // throws this
    };
    const std::vector<Case> cases = {
        {box / "missing", "Input file does not exist!", ""},
        {"C:\\", "Input file does not exist!", ""},
        {box.root().string(), "Input file does not exist!", ""},
        {box / "fifo", "", "Cannot open file \"" + box / "fifo" + "\". Not a regular file"},
    };
    for (const auto& c : cases) {
        RecordingMeasureView view(c.input);
        EXPECT_EQ(test::ErrorOf(Measure, view), c.error) << c.input;
        // A thrown error shows no message, so an empty text here expects an empty list, not a list
        // holding one empty string.
        EXPECT_EQ(view.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.input;
        EXPECT_FALSE(view.measurement) << c.input;
    }
}

// Measuring only reads: another reader's lock doesn't stop it. A file rewritten in place while
// it is measured (its modification time tells) gives numbers of neither version: a read error.
TEST(Measure, SharesItsInputButNoticesAChange)
{
    test::Sandbox box;
    const std::string input = box.File("input", test::RandomBytes(1 << 20, 8));
    const int reader = ::open(input.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    RecordingMeasureView shared(input);
    EXPECT_EQ(test::ErrorOf(Measure, shared), "");
    ::close(reader);

    RecordingMeasureView changed(input);
    // The bytes and size stay as they are: a modification time 100 seconds ahead is enough for the
    // error. The flag makes the change at the first call alone, however often the view is called.
    changed.onKeepAlive = [&input, done = false]() mutable {
        const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
        if (!std::exchange(done, true)) {
            ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), later, 0), 0);
        }
    };
    EXPECT_EQ(test::ErrorOf(Measure, changed), "Stream read error");
    EXPECT_FALSE(changed.measurement);
}

}  // namespace
}  // namespace tavrel
