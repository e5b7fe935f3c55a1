// These tests check when the output reaches the disk. A synced run names the text only once
// its data is on disk, syncs the folder once the name is in place, and says "Done" after both;
// it writes behind as it goes. An unsynced run (tavrel-cli --no-sync) makes none of these calls.
#include "cancel_token.h"
#include "child_process.h"
#include "compress.h"
#include "decompress.h"
#include "error_texts.h"
#include "file_system_faults.h"
#include "recording_view.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

const std::string kDoneShown = "message: Done";

// Returns the calls the command made, "Done" marked where it said so; it runs the command in a
// child process with `arrange` done there first.
// `watch` may act on the view as the command runs.
template <typename Command>
std::vector<Call> CallsOf(Command command, const std::string& input, const std::string& output, bool sync,
                          const std::function<void()>& arrange = {},
                          const std::function<void(typename Command::View&)>& watch = {})
{
    const std::string joined = RunInChild([&]() -> std::string {
        if (arrange)
            arrange();
        std::vector<Call> calls;
        Faults().calls = &calls;
        typename Command::View view(input, output);
        view.sync = sync;
        view.onShow = [](const std::string& shown) {
            if (shown == kDoneShown)
                Mark("Done");
        };
        if (watch)
            watch(view);
        try {
            command(view.Request(), view);
        } catch (const std::exception& e) {
            Mark("error: " + ErrorMessage(e));
        } catch (const CommandCancelled&) {
            Mark("cancelled");
        }
        Faults().calls = nullptr;
        std::string text;
        for (const Call& call : calls)
            text += CallLine(call) + '\n';
        return text;
    });
    std::vector<Call> calls;
    std::istringstream lines(joined);
    for (std::string line; std::getline(lines, line);)
        calls.push_back(CallOfLine(line));
    return calls;
}

struct CompressCommand {
    using View = RecordingView;
    bool operator()(const CommandRequest& request, CompressView& view) const { return Compress(request, view); }
};

struct DecompressCommand {
    using View = RecordingDecompressView;
    bool operator()(const CommandRequest& request, DecompressView& view) const { return Decompress(request, view); }
};

bool Named(const Call& call, std::initializer_list<const char*> names)
{
    return std::find(names.begin(), names.end(), call.name) != names.end();
}

template <typename Predicate>
std::ptrdiff_t First(const std::vector<Call>& calls, Predicate&& chosen)
{
    const auto found = std::find_if(calls.begin(), calls.end(), chosen);
    return found == calls.end() ? -1 : found - calls.begin();
}

std::ptrdiff_t First(const std::vector<Call>& calls, std::initializer_list<const char*> names)
{
    return First(calls, [&](const Call& call) { return Named(call, names); });
}

std::ptrdiff_t Last(const std::vector<Call>& calls, std::initializer_list<const char*> names)
{
    const auto found = std::find_if(calls.rbegin(), calls.rend(), [&](const Call& call) { return Named(call, names); });
    return found == calls.rend() ? -1 : calls.rend() - found - 1;
}

std::string Listed(const std::vector<Call>& calls)
{
    std::string text;
    for (const Call& call : calls)
        if (call.name != "pwrite" && call.name != "write")
            text += call.name + (call.to.empty() ? "" : " " + call.to) + ", ";
    return text;
}

// Holds which file or folder a path is now.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

Identity IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

bool On(const Call& call, const Identity& file)
{
    return file.inode != 0 && call.Of(file.device, file.inode);
}

struct Way {
    const char* name;
    bool oldOutput;
    bool unnamedFiles;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

class SyncOrder : public ::testing::TestWithParam<Way> {};

// The order is data first, then the name, then the folder, then "Done": on each way into
// place, for both commands that write a file.
TEST_P(SyncOrder, DataBeforeTheNameAndTheFolderBeforeDone)
{
    const Way way = GetParam();
    Sandbox box;
    const std::string input = box.File("in.bin", RandomBytes(5000, 3));
    const std::string tokens = box / "in.tokens";
    const std::string output = box / "out.txt";
    if (way.oldOutput)
        box.File("out.txt", "an older output\r\n");
    const auto arrange = [&] { Faults().noUnnamedFiles = !way.unnamedFiles; };
    for (const bool decompress : {false, true}) {
        SCOPED_TRACE(decompress ? "decompress" : "compress");
        if (decompress) {
            ASSERT_EQ(CallsOf(CompressCommand{}, input, tokens, false).back().name, "Done");
        }
        const std::vector<Call> calls = decompress
                                                   ? CallsOf(DecompressCommand{}, tokens, output, true, arrange)
                                                   : CallsOf(CompressCommand{}, input, output, true, arrange);
        // The data synced is the output's, and the folder synced the one that holds its name.
        const Identity file = IdentityOf(output);
        const Identity folder = IdentityOf(box.root());
        const std::ptrdiff_t dataSync =
            First(calls, [&](const Call& call) { return call.name == "fdatasync" && On(call, file); });
        const std::ptrdiff_t named = First(calls, {"linkat", "renameat", "renameat2"});
        const std::ptrdiff_t lastNamed = Last(calls, {"linkat", "renameat", "renameat2"});
        const std::ptrdiff_t folderSync =
            First(calls, [&](const Call& call) { return call.name == "fsync folder" && On(call, folder); });
        const std::ptrdiff_t done = First(calls, {"Done"});
        ASSERT_NE(done, -1) << Listed(calls);
        ASSERT_NE(lastNamed, -1) << Listed(calls);
        EXPECT_NE(dataSync, -1) << Listed(calls);
        EXPECT_LT(dataSync, named) << Listed(calls);
        EXPECT_EQ(calls[static_cast<std::size_t>(lastNamed)].to, "out.txt") << Listed(calls);
        EXPECT_TRUE(On(calls[static_cast<std::size_t>(lastNamed)], folder)) << "named in another folder";
        EXPECT_NE(folderSync, -1) << Listed(calls);
        EXPECT_LT(lastNamed, folderSync) << Listed(calls);
        EXPECT_LT(folderSync, done) << Listed(calls);
        // The old output is let go of first: a FUSE file system would keep it on as a hidden file.
        EXPECT_EQ(First(calls, {"renameat over a file held open", "unlinkat of a file held open"}), -1)
            << Listed(calls);
        EXPECT_EQ(ReadBytes(output).empty(), false);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncOrder,
                         ::testing::Values(Way{"NewName", false, true}, Way{"ReplacedName", true, true},
                                           Way{"HiddenName", false, false}, Way{"HiddenNameReplacing", true, false}),
                         [](const ::testing::TestParamInfo<Way>& row) { return std::string(row.param.name); });

// An old output swaps names with the new text in one step and is removed right after, before
// the folder's sync and "Done": a plain rename over it would have ext4 send the new text to the
// disk at once, and the next run to replace it would wait for that.
TEST(Replace, TheOldOutputSwapsNamesWithTheTextAndIsRemoved)
{
    struct Case {
        const char* name;
        bool unnamedFiles;
        bool sync;
    };
    for (const Case way : {Case{"Unnamed", true, true}, Case{"UnnamedUnsynced", true, false}, Case{"Hidden", false, true}}) {
        SCOPED_TRACE(way.name);
        Sandbox box;
        const std::string input = box.File("in.bin", RandomBytes(5000, 5));
        const std::string output = box.File("out.txt", "an older output\r\n");
        const std::vector<Call> calls = CallsOf(CompressCommand{}, input, output, way.sync,
                                                [&] { Faults().noUnnamedFiles = !way.unnamedFiles; });
        const std::ptrdiff_t swap = First(calls, [](const Call& call) {
            return call.name == "renameat2" && call.flags == RENAME_EXCHANGE && call.to == "out.txt";
        });
        ASSERT_NE(swap, -1) << Listed(calls);
        const std::string hidden = calls[static_cast<std::size_t>(swap)].from;
        const std::ptrdiff_t removed =
            First(calls, [&](const Call& call) { return call.name == "unlinkat" && call.from == hidden; });
        const std::ptrdiff_t done = First(calls, {"Done"});
        ASSERT_NE(done, -1) << Listed(calls);
        EXPECT_LT(swap, removed) << Listed(calls);
        EXPECT_LT(removed, done) << Listed(calls);
        if (way.sync) {
            EXPECT_LT(removed, First(calls, {"fsync folder"})) << Listed(calls);
        }
        EXPECT_EQ(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
        EXPECT_NE(ReadBytes(output), "an older output\r\n");
    }
}

// Where the old output can't be removed once the names are swapped, they swap back: the path
// keeps its old file, the error is told, and nothing else is left.
TEST(Replace, AnOldOutputThatCannotBeRemovedSwapsBack)
{
    Sandbox box;
    const std::string input = box.File("in.bin", RandomBytes(5000, 6));
    const std::string output = box.File("out.txt", "an older output\r\n");
    const std::vector<Call> calls = CallsOf(CompressCommand{}, input, output, true, [] {
        // Only the first removal after the swap fails.
        Faults().onCall = [armed = true](const std::string& call) mutable {
            if (call == "renameat2" && armed) {
                Faults().failing = "unlinkat";
                Faults().failsWith = EIO;
                armed = false;
            } else if (call == "unlinkat") {
                Faults().failing.clear();
            }
        };
    });
    ASSERT_EQ(First(calls, {"Done"}), -1) << Listed(calls);
    const std::ptrdiff_t error = First(calls, [](const Call& call) { return call.name.rfind("error: ", 0) == 0; });
    ASSERT_NE(error, -1) << Listed(calls);
    EXPECT_NE(calls[static_cast<std::size_t>(error)].name.find("Input/output error"), std::string::npos)
        << calls[static_cast<std::size_t>(error)].name;
    EXPECT_EQ(ReadBytes(output), "an older output\r\n");
    EXPECT_EQ(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
}

// Written in place (a writable file in a folder that refuses new names), the data is synced
// before "Done".
TEST(Sync, InPlaceDataBeforeDone)
{
    Sandbox box;
    const std::string input = box.File("in.bin", RandomBytes(5000, 4));
    fs::create_directory(box / "ro");
    box.File("ro/out.txt", "an older output\r\n");
    fs::permissions(box / "ro/out.txt", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                            ~fs::perms::others_exec);
    const std::vector<Call> calls = CallsOf(CompressCommand{}, input, box / "ro/out.txt", true, [] {
        if (!BecomeNobody())
            std::abort();
    });
    const Identity file = IdentityOf(box / "ro/out.txt");
    const std::ptrdiff_t dataSync =
        First(calls, [&](const Call& call) { return call.name == "fdatasync" && On(call, file); });
    const std::ptrdiff_t done = First(calls, {"Done"});
    ASSERT_NE(done, -1) << Listed(calls);
    EXPECT_NE(dataSync, -1) << Listed(calls);
    EXPECT_LT(dataSync, done) << Listed(calls);
    EXPECT_EQ(First(calls, {"linkat", "renameat", "renameat2"}), -1) << Listed(calls);
}

// A text of many stretches is sent to the disk while it is written, not all at the end, on
// every writing thread; unsynced, nothing is.
TEST(Sync, LongTextsAreWrittenBehindUnlessUnsynced)
{
    Sandbox box;
    // The text is about 37 MB, a stretch or more for each of Compress's two writers.
    const std::string input = box.File("in.bin", RandomBytes(2 << 20, 5));
    const std::string tokens = box / "in.tokens";
    const std::string output = box / "back.bin";
    const std::vector<Call> synced = CallsOf(CompressCommand{}, input, tokens, true);
    ASSERT_EQ(synced.back().name, "Done");
    const auto sentBehind = [](const Call& call) { return call.name == "sync_file_range"; };
    EXPECT_GE(std::count_if(synced.begin(), synced.end(), sentBehind), 2) << Listed(synced);
    EXPECT_LT(First(synced, {"sync_file_range"}), First(synced, {"fdatasync"}));

    for (const bool decompress : {false, true}) {
        SCOPED_TRACE(decompress ? "decompress" : "compress");
        const std::vector<Call> calls = decompress ? CallsOf(DecompressCommand{}, tokens, output, false)
                                                   : CallsOf(CompressCommand{}, input, tokens, false);
        EXPECT_EQ(calls.back().name, "Done");
        EXPECT_EQ(First(calls, {"fdatasync", "fsync", "fsync folder", "sync_file_range"}), -1) << Listed(calls);
    }
    EXPECT_EQ(ReadBytes(output), ReadBytes(input));
}

// Holds ranges of the output's bytes, [from, to), merged where they meet.
class Ranges {
public:
    void Add(std::int64_t from, std::int64_t to)
    {
        ranges_.emplace_back(from, to);
        std::sort(ranges_.begin(), ranges_.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        for (const auto& range : ranges_) {
            if (!merged.empty() && range.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        ranges_ = std::move(merged);
    }
    bool Hold(std::int64_t from, std::int64_t to) const
    {
        return std::any_of(ranges_.begin(), ranges_.end(),
                           [&](const auto& range) { return range.first <= from && to <= range.second; });
    }
    std::int64_t Size() const
    {
        std::int64_t size = 0;
        for (const auto& range : ranges_)
            size += range.second - range.first;
        return size;
    }

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;
};

// Holds the written text that was not yet waited for: at its most, and at the end.
struct Unwaited {
    std::int64_t most = 0;
    std::int64_t atEnd = 0;
    std::int64_t written = 0;
    int elsewhere = 0;  // counts the write-behind calls on any other file
};

// Follows the calls on `file`: each byte written counts until a sync_file_range that waits
// covers it, one that sends it to the disk as well or after one that did.
Unwaited UnwaitedOf(const std::vector<Call>& calls, const Identity& file)
{
    Unwaited unwaited;
    Ranges sent;
    Ranges waited;
    for (const Call& call : calls) {
        if (call.name == "sync_file_range") {
            if (!On(call, file)) {
                ++unwaited.elsewhere;
                continue;
            }
            const std::int64_t to = call.offset + call.count;
            const bool sends = (call.flags & SYNC_FILE_RANGE_WRITE) != 0;
            if (sends)
                sent.Add(call.offset, to);
            if ((call.flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0 && (sends || sent.Hold(call.offset, to)))
                waited.Add(call.offset, to);
        } else if ((call.name == "pwrite" || call.name == "write") && On(call, file)) {
            unwaited.written += call.count;
            unwaited.most = std::max(unwaited.most, unwaited.written - waited.Size());
        }
    }
    unwaited.atEnd = unwaited.written - waited.Size();
    return unwaited;
}

// The output's dirty pages stay few whatever its size: the text written is sent to the disk
// as it goes and waited for a few stretches behind, by every writing thread (two for a new file),
// or the one writing in place, on the output's own descriptor. So no more than 192 MiB of it is
// ever written but not waited for, and the final sync has no more than that left to do.
TEST(Sync, TheWaitTrailsTheWritingByABoundedDistance)
{
    constexpr std::int64_t kMostUnwaited = std::int64_t{192} << 20;
    Sandbox box;
    // Bytes 0x55 give the longest text, 27 characters a byte: some 450 MB.
    const std::string input = box.File("in.bin", std::string(std::size_t{16} << 20, '\x55'));
    fs::create_directory(box / "ro");
    box.File("ro/out.txt", "an older output\r\n");
    fs::permissions(box / "ro/out.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written in place" : "a new file");
        const std::string output = inPlace ? box / "ro/out.txt" : box / "out.txt";
        const std::vector<Call> calls = CallsOf(CompressCommand{}, input, output, true, [inPlace] {
            if (inPlace && !BecomeNobody())
                std::abort();
        });
        ASSERT_EQ(calls.back().name, "Done") << Listed(calls);
        const Identity file = IdentityOf(output);
        const auto size = static_cast<std::int64_t>(fs::file_size(output));
        const Unwaited unwaited = UnwaitedOf(calls, file);
        EXPECT_EQ(unwaited.written, size) << "the writes to the output were not all seen";
        EXPECT_EQ(unwaited.elsewhere, 0) << "written behind on another file";
        EXPECT_LE(unwaited.most, kMostUnwaited);
        EXPECT_LE(unwaited.atEnd, kMostUnwaited);
        const std::ptrdiff_t lastWrite = Last(calls, {"pwrite", "write"});
        const std::ptrdiff_t dataSync =
            First(calls, [&](const Call& call) { return call.name == "fdatasync" && On(call, file); });
        EXPECT_LT(lastWrite, dataSync) << Listed(calls);
        fs::remove(box / "out.txt");
    }
}

// A cancel is heeded at the next chunk of input by both writing threads: after it no more than a
// few chunks' text is written (a MiB of these bytes makes 27 MiB), nothing is named, and the old
// output stays.
TEST(Sync, ACancelIsHeededWithinAFewChunks)
{
    constexpr std::int64_t kMostAfterCancel = std::int64_t{128} << 20;
    Sandbox box;
    const std::string input = box.File("in.bin", std::string(std::size_t{16} << 20, '\x55'));
    box.File("out.txt", "an older output\r\n");
    const std::vector<Call> calls = CallsOf(CompressCommand{}, input, box / "out.txt", true, {}, [](RecordingView& view) {
        // The writing begins once the lengths are shown.
        view.onKeepAlive = [&view] {
            if (!view.cancel.Cancelled() && view.shown.size() >= 4 && view.shown[3].rfind("Label5", 0) == 0) {
                Mark("cancel");
                view.cancel.Cancel();
            }
        };
    });
    ASSERT_EQ(calls.back().name, "cancelled") << Listed(calls);
    const std::ptrdiff_t cancel = First(calls, {"cancel"});
    ASSERT_NE(cancel, -1);
    std::int64_t after = 0;
    for (auto call = calls.begin() + cancel; call != calls.end(); ++call)
        if (call->name == "pwrite" || call->name == "write")
            after += call->count;
    EXPECT_LE(after, kMostAfterCancel);
    EXPECT_EQ(First(calls, {"linkat", "renameat", "renameat2"}), -1) << Listed(calls);
    EXPECT_EQ(ReadBytes(box / "out.txt"), "an older output\r\n");
    EXPECT_EQ(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
}

// A disk that fails to write a stretch back fails the run: the old output stays.
TEST(Sync, AFailedWriteBehindIsAWriteError)
{
    Sandbox box;
    const std::string input = box.File("in.bin", RandomBytes(2 << 20, 6));
    box.File("out.txt", "an older output\r\n");
    const std::vector<Call> calls = CallsOf(CompressCommand{}, input, box / "out.txt", true, [] {
        Faults().failing = "sync_file_range";
        Faults().failsWith = EIO;
    });
    EXPECT_EQ(calls.back().name, "error: Stream write error") << Listed(calls);
    EXPECT_EQ(ReadBytes(box / "out.txt"), "an older output\r\n");
    EXPECT_EQ(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
}

}  // namespace
}  // namespace tavrel::test
