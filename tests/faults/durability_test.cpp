// These tests check when the output reaches the disk. A synced run names the text only once
// its data is on disk, syncs the folder once the name is in place, and says "Done" after both;
// it writes behind as it goes. An unsynced run (tavrel-cli --no-sync) makes none of these calls.
#include "child_process.h"
#include "compress.h"
#include "decompress.h"
#include "error_texts.h"
#include "file_system_faults.h"
#include "recording_view.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel::test {
namespace {

namespace fs = std::filesystem;

const std::string kDoneShown = "message: Done";

// Returns the calls the command made, one a line, "Done" where it said so; it runs the command
// in a child process with `arrange` done there first.
template <typename Command>
std::vector<std::string> CallsOf(Command command, const std::string& input, const std::string& output, bool sync,
                                 const std::function<void()>& arrange = {})
{
    const std::string joined = RunInChild([&]() -> std::string {
        if (arrange)
            arrange();
        std::vector<std::string> calls;
        Faults().calls = &calls;
        typename Command::View view(input, output);
        view.sync = sync;
        view.onShow = [&calls](const std::string& shown) {
            if (shown == kDoneShown)
                calls.emplace_back("Done");
        };
        try {
            command(view.Request(), view);
        } catch (const std::exception& e) {
            calls.emplace_back("error: " + ErrorMessage(e));
        }
        Faults().calls = nullptr;
        std::string text;
        for (const std::string& call : calls)
            text += call + '\n';
        return text;
    });
    std::vector<std::string> calls;
    std::istringstream lines(joined);
    for (std::string line; std::getline(lines, line);)
        calls.push_back(line);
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

std::ptrdiff_t First(const std::vector<std::string>& calls, std::initializer_list<const char*> names)
{
    const auto found = std::find_first_of(calls.begin(), calls.end(), names.begin(), names.end());
    return found == calls.end() ? -1 : found - calls.begin();
}

std::ptrdiff_t Last(const std::vector<std::string>& calls, std::initializer_list<const char*> names)
{
    const auto found = std::find_first_of(calls.rbegin(), calls.rend(), names.begin(), names.end());
    return found == calls.rend() ? -1 : calls.rend() - found - 1;
}

std::string Listed(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += call + ", ";
    return text;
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
            ASSERT_EQ(CallsOf(CompressCommand{}, input, tokens, false).back(), "Done");
        }
        const std::vector<std::string> calls = decompress
                                                   ? CallsOf(DecompressCommand{}, tokens, output, true, arrange)
                                                   : CallsOf(CompressCommand{}, input, output, true, arrange);
        const std::ptrdiff_t dataSync = First(calls, {"fdatasync"});
        const std::ptrdiff_t named = First(calls, {"linkat", "renameat", "renameat2"});
        const std::ptrdiff_t lastNamed = Last(calls, {"linkat", "renameat", "renameat2"});
        const std::ptrdiff_t folderSync = First(calls, {"fsync folder"});
        const std::ptrdiff_t done = First(calls, {"Done"});
        ASSERT_NE(done, -1) << Listed(calls);
        EXPECT_NE(dataSync, -1) << Listed(calls);
        EXPECT_LT(dataSync, named) << Listed(calls);
        EXPECT_LT(lastNamed, folderSync) << Listed(calls);
        EXPECT_LT(folderSync, done) << Listed(calls);
        // The old output is let go of first: a FUSE file system would keep it on as a hidden file.
        EXPECT_EQ(First(calls, {"renameat over a file held open"}), -1) << Listed(calls);
        EXPECT_EQ(ReadBytes(output).empty(), false);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SyncOrder,
                         ::testing::Values(Way{"NewName", false, true}, Way{"ReplacedName", true, true},
                                           Way{"HiddenName", false, false}, Way{"HiddenNameReplacing", true, false}),
                         [](const ::testing::TestParamInfo<Way>& row) { return std::string(row.param.name); });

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
    const std::vector<std::string> calls = CallsOf(CompressCommand{}, input, box / "ro/out.txt", true, [] {
        if (!BecomeNobody())
            std::abort();
    });
    const std::ptrdiff_t dataSync = First(calls, {"fdatasync"});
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
    const std::vector<std::string> synced = CallsOf(CompressCommand{}, input, tokens, true);
    ASSERT_EQ(synced.back(), "Done");
    EXPECT_GE(std::count(synced.begin(), synced.end(), "sync_file_range"), 2) << Listed(synced);
    EXPECT_LT(First(synced, {"sync_file_range"}), First(synced, {"fdatasync"}));

    for (const bool decompress : {false, true}) {
        SCOPED_TRACE(decompress ? "decompress" : "compress");
        const std::vector<std::string> calls = decompress ? CallsOf(DecompressCommand{}, tokens, output, false)
                                                          : CallsOf(CompressCommand{}, input, tokens, false);
        EXPECT_EQ(calls.back(), "Done");
        EXPECT_EQ(First(calls, {"fdatasync", "fsync", "fsync folder", "sync_file_range"}), -1) << Listed(calls);
    }
    EXPECT_EQ(ReadBytes(output), ReadBytes(input));
}

// A disk that fails to write a stretch back fails the run: the old output stays.
TEST(Sync, AFailedWriteBehindIsAWriteError)
{
    Sandbox box;
    const std::string input = box.File("in.bin", RandomBytes(2 << 20, 6));
    box.File("out.txt", "an older output\r\n");
    const std::vector<std::string> calls = CallsOf(CompressCommand{}, input, box / "out.txt", true, [] {
        Faults().failing = "sync_file_range";
        Faults().failsWith = EIO;
    });
    EXPECT_EQ(calls.back(), "error: Stream write error") << Listed(calls);
    EXPECT_EQ(ReadBytes(box / "out.txt"), "an older output\r\n");
    EXPECT_EQ(Names(box.root()), (std::set<std::string>{"in.bin", "out.txt"}));
}

}  // namespace
}  // namespace tavrel::test
