// Compress writes a file's token text in two halves, the second on a second thread at the
// offset measured for it, the two taking turns at writing. Every positional write of this
// program passes through the pwrite below, which notes, while a test asks it to, which thread
// wrote which bytes of the output, and how many wrote at once.
#include "compress.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {
namespace {

struct Write {
    std::int64_t offset;
    std::int64_t count;
};

struct WriteLog {
    std::atomic<bool> recording = false;
    std::mutex mutex;
    std::map<std::thread::id, std::vector<Write>> byThread;
    std::atomic<int> writing = 0;
    std::atomic<int> mostAtOnce = 0;
};

WriteLog& Log()
{
    static WriteLog log;
    return log;
}

}  // namespace
}  // namespace tavrel::test

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    static const auto real = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite"));
    tavrel::test::WriteLog& log = tavrel::test::Log();
    const bool recording = log.recording;
    if (recording) {
        // A write that takes a while lets the other thread's come in meanwhile, unless they
        // take turns.
        const int atOnce = ++log.writing;
        log.mostAtOnce = std::max(log.mostAtOnce.load(), atOnce);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const ssize_t written = real(fd, data, count, offset);
    if (recording)
        --log.writing;
    if (recording && written > 0) {
        const std::lock_guard lock(log.mutex);
        log.byThread[std::this_thread::get_id()].push_back({offset, written});
    }
    return written;
}

namespace tavrel::test {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Returns the output's bytes that one thread wrote, as one stretch, or {-1, -1} when they are
// not one.
Write Stretch(std::vector<Write> writes)
{
    std::sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.offset < b.offset; });
    Write all{writes.front().offset, 0};
    for (const Write& write : writes) {
        if (write.offset != all.offset + all.count)
            return {-1, -1};
        all.count += write.count;
    }
    return all;
}

// Each thread writes its own half: the caller's the text of the bytes before the split, a
// whole MiB of input at half the size or less, and the second thread the rest, at its offset;
// never both at once.
TEST(CompressWriters, EachOfTheTwoThreadsWritesItsOwnHalfInTurns)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t split;
    };
    const std::vector<Case> cases = {
        {"2 MiB of random bytes, the fewest with two halves", RandomBytes(2 * kMiB, 31), kMiB},
        {"4 MiB and 3 bytes of 0x0F", std::string(4 * kMiB + 3, '\x0F'), 2 * kMiB},
    };
    Sandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView view(box.File("input", c.bytes), box / "output");
        Log().byThread.clear();
        Log().mostAtOnce = 0;
        Log().recording = true;
        const bool done = Compress(view.Request(), view);
        Log().recording = false;
        ASSERT_TRUE(done);
        const std::string text = PlainTokenTextOf(c.bytes);
        EXPECT_TRUE(ReadBytes(box / "output") == text);
        // The split follows the text of the first half, with its last space's "b" CR LF, which the
        // second half's text lacks.
        const auto split = static_cast<std::int64_t>(PlainTokenTextOf(c.bytes.substr(0, c.split)).size() + 3);
        const auto end = static_cast<std::int64_t>(text.size());
        ASSERT_EQ(Log().byThread.size(), 2u);
        const auto caller = Log().byThread.find(std::this_thread::get_id());
        ASSERT_NE(caller, Log().byThread.end());
        const auto second = caller == Log().byThread.begin() ? std::next(caller) : Log().byThread.begin();
        const Write own = Stretch(caller->second);
        const Write other = Stretch(second->second);
        EXPECT_EQ(own.offset, 0);
        EXPECT_EQ(own.count, split);
        EXPECT_EQ(other.offset, split);
        EXPECT_EQ(other.count, end - split);
        EXPECT_EQ(Log().mostAtOnce, 1);
    }
}

}  // namespace
}  // namespace tavrel::test
