#include "child_process.h"
#include "command_outcome.h"
#include "compress.h"
#include "decompress.h"
#include "fifo_reader.h"
#include "format/token_decoder.h"
#include "platform_error.h"
#include "recording_view.h"
#include "sandbox.h"
#include "token_codec.h"
#include "usable_cpus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <set>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel {
namespace {

using test::ReadBytes;
using test::RecordingDecompressView;

std::string Attempt(RecordingDecompressView& view)
{
    return test::ErrorOf(Decompress, view);
}

TEST(Decompress, RestoresWhatCompressWrote)
{
    test::Sandbox box;
    for (const std::string& bytes : {std::string(), std::string(12, '\0'), std::string(12, '\x55'),
                                     test::RandomBytes(3 << 20, 9), std::string(5 << 20, '\xA5')}) {
        test::RecordingView compress(box.File("in.bin", bytes), box / "tokens.txt");
        ASSERT_TRUE(Compress(compress.Request(), compress));
        RecordingDecompressView view(box / "tokens.txt", box / "back.bin");
        EXPECT_EQ(Attempt(view), "");
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(box / "tokens.txt"));
        const std::string read = std::to_string(size);
        EXPECT_EQ(view.shown, (std::vector<std::string>{"decode 0/" + read, "decode " + read + "/" + read + " over",
                                                        "Restored size: " + std::to_string(bytes.size()) + " bytes",
                                                        "message: Done"}));
        EXPECT_EQ(ReadBytes(box / "back.bin"), bytes);
    }
}

// While a token text is decoded into a file or into a stream, a writer that ignores the lock
// changes it: it cuts the text where a group ends, or rewrites it in place (its modification
// time tells). The bytes would match neither version, so the run fails with
// "Stream read error", keeps the old output and sends nothing to the stream.
TEST(Decompress, ATextChangedWhileItIsDecodedIsAReadError)
{
    test::Sandbox box;
    // Each zero byte is "8a", and the space between two of them "b": cut after an "8a", the
    // text is that of fewer bytes, as valid as the whole.
    test::RecordingView compress(box.File("in.bin", std::string(800000, '\0')), box / "tokens.txt");
    ASSERT_TRUE(Compress(compress.Request(), compress));
    const std::string text = ReadBytes(box / "tokens.txt");
    ASSERT_GT(text.size(), 5u << 20);  // it spans more than two chunks, so the run pauses in between
    const std::size_t groupEnd = 600000 * 7 + 4;
    ASSERT_EQ(text.substr(groupEnd - 4, 7), "8a\r\nb\r\n");
    const std::function<void(const std::string&)> changes[] = {
        [groupEnd](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(groupEnd)), 0); },
        [](const std::string& path) {
            const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        },
    };
    for (const bool toFifo : {false, true}) {
        for (const auto& change : changes) {
            test::WriteBytes(box / "tokens.txt", text);
            test::WriteBytes(box / "back.bin", "the old output");
            const std::string output = toFifo ? box / "fifo" : box / "back.bin";
            // Whatever reaches the stream is read as it comes, so that a fault can't stall the run.
            std::optional<test::FifoReader> fifo;
            if (toFifo) {
                std::filesystem::remove(box / "fifo");
                ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
                fifo.emplace(output);
            }
            RecordingDecompressView view(box / "tokens.txt", output);
            view.onKeepAlive = [&, done = false]() mutable {
                if (!std::exchange(done, true))
                    change(box / "tokens.txt");
            };
            EXPECT_EQ(Attempt(view), "Stream read error");
            const std::size_t streamed = fifo ? fifo->Stop() : 0;
            EXPECT_TRUE(ReadBytes(box / "back.bin") == "the old output") << "the old output changed";
            EXPECT_EQ(streamed, 0u) << "bytes went out to the stream";
        }
    }
}

TEST(Decompress, AMissingInputOnlyShowsAMessage)
{
    test::Sandbox box;
    RecordingDecompressView view(box / "missing.txt", box / "back.bin");
    EXPECT_EQ(Attempt(view), "");
    EXPECT_EQ(view.shown, std::vector<std::string>{"message: Input file does not exist!"});
    EXPECT_EQ(test::Names(box.root()), std::set<std::string>{});
}

// Whatever is wrong with the text, or wherever it shows, an old output stays as it was and a
// new one never appears.
TEST(Decompress, ARefusedTextWritesNothing)
{
    test::Sandbox box;
    std::string late = test::PlainTokenTextOf(test::RandomBytes(2 << 20, 4));
    const auto lines = static_cast<std::size_t>(std::count(late.begin(), late.end(), '\n'));
    late += "9a\r\n";
    for (const std::string& text : {std::string("8a\r\nb\r\n"), late}) {
        box.File("tokens.txt", text);
        for (const bool old : {false, true}) {
            if (old)
                box.File("back.bin", "old bytes");
            else
                std::filesystem::remove(box / "back.bin");
            RecordingDecompressView view(box / "tokens.txt", box / "back.bin");
            const std::string error = Attempt(view);
            EXPECT_EQ(error.rfind("Cannot decode \"" + box / "tokens.txt" + "\". Line ", 0), 0u) << error;
            if (text == late) {
                EXPECT_NE(error.find("Line " + std::to_string(lines + 1) + " is not a token"), std::string::npos);
            }
            const std::set<std::string> left = old ? std::set<std::string>{"back.bin", "tokens.txt"}
                                                   : std::set<std::string>{"tokens.txt"};
            EXPECT_EQ(test::Names(box.root()), left);
            if (old) {
                EXPECT_EQ(ReadBytes(box / "back.bin"), "old bytes");
            }
        }
    }
}

TEST(Decompress, TheInputCanNeverBeItsOwnOutput)
{
    test::Sandbox box;
    const std::string text = test::PlainTokenTextOf("abc");
    box.File("tokens.txt", text);
    RecordingDecompressView view(box / "tokens.txt", box / "tokens.txt");
    EXPECT_EQ(Attempt(view), "Cannot create file \"" + box / "tokens.txt" +
                             "\". The process cannot access the file because it is being used by another process.");
    EXPECT_EQ(ReadBytes(box / "tokens.txt"), text);
}

// The bar moves as the pieces of a long text are decoded, on every thread count, and a cancel
// is heeded between them: the run ends before the text does and leaves no output.
TEST(Decompress, TheBarMovesAndACancelEndsTheRunBetweenPieces)
{
    test::Sandbox box;
    const std::string text = test::PlainTokenTextOf(test::RandomBytes(700 << 10, 14));
    ASSERT_GT(text.size(), std::size_t{5} * (2 << 20));
    box.File("tokens.txt", text);
    for (const unsigned threads : {1u, 2u, 8u}) {
        RecordingDecompressView view(box / "tokens.txt", box / "back.bin");
        std::int64_t doneWhenCancelled = -1;
        const auto done = [&view] { return view.progress ? view.progress->done : 0; };
        view.onKeepAlive = [&] {
            if (done() > 0 && doneWhenCancelled < 0) {
                doneWhenCancelled = done();
                view.cancel.Cancel();
            }
        };
        CommandRequest request = view.Request();
        request.threads = threads;
        bool cancelled = false;
        try {
            Decompress(request, view);
        } catch (const CommandCancelled&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled) << threads << " threads";
        EXPECT_GT(doneWhenCancelled, 0);
        EXPECT_LT(done(), static_cast<std::int64_t>(text.size()) / 2) << threads << " threads";
        EXPECT_FALSE(std::filesystem::exists(box / "back.bin"));
    }
}

// Decompress decodes on as many threads as the CPUs the process may use: those of its
// affinity mask (taskset, a container), fewer than the machine has. The test runs in a child,
// whose mask it narrows.
TEST(UsableCpus, AreThoseOfTheAffinityMask)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCpus(), static_cast<unsigned>(std::min<int>(CPU_COUNT(&all), static_cast<int>(std::thread::hardware_concurrency()))));
    for (const int wanted : {1, 2}) {
        if (CPU_COUNT(&all) < wanted)
            continue;
        const std::string seen = test::RunInChild([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            int taken = 0;
            for (std::size_t cpu = 0; taken < wanted; ++cpu) {
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            }
            if (::sched_setaffinity(0, sizeof some, &some) != 0)
                return std::string("sched_setaffinity failed");
            return std::to_string(UsableCpus());
        });
        EXPECT_EQ(seen, std::to_string(wanted));
    }
}

// Where no second thread can start (a thread limit), the text is decoded on the caller's alone:
// the same bytes, the same refusal naming the same line. The test runs in a child that gives up
// root, whom the limit would not bind.
TEST(Decompress, OnOneThreadWhereNoSecondCanStart)
{
    test::Sandbox box;
    std::filesystem::permissions(box.root(), std::filesystem::perms::all);
    const std::string bytes = test::RandomBytes(1 << 20, 12);
    const std::string good = test::PlainTokenTextOf(bytes);
    const auto lines = static_cast<std::size_t>(std::count(good.begin(), good.end(), '\n'));
    box.File("good.txt", good);
    box.File("bad.txt", good + "b\r\n9b\r\n");
    const std::string seen = test::RunInChild([&] {
        if (const std::string refusal = test::LimitThreadsAsNobody(); !refusal.empty())
            return refusal;
        RecordingDecompressView goodRun(box / "good.txt", box / "good.bin");
        RecordingDecompressView badRun(box / "bad.txt", box / "bad.bin");
        return Attempt(goodRun) + "|" + Attempt(badRun);
    });
    EXPECT_EQ(seen, "|Cannot decode \"" + box / "bad.txt" + "\". Line " + std::to_string(lines + 2) +
                        " is not a token (\"a\", \"b\", \"2a\" to \"8a\" or \"2b\" to \"8b\")");
    EXPECT_EQ(ReadBytes(box / "good.bin"), bytes);
    EXPECT_FALSE(std::filesystem::exists(box / "bad.bin"));
}

// To standard output, where nothing can be taken back, a file is checked whole before a byte
// goes out. The test runs in a child whose standard output is a file.
TEST(Decompress, ToStandardOutputAFileIsCheckedBeforeAByteGoesOut)
{
    test::Sandbox box;
    const std::string bytes = test::RandomBytes(3 << 20, 6);
    const std::string good = test::PlainTokenTextOf(bytes);
    for (const std::string& text : {good, good + "x\r\n"}) {
        box.File("tokens.txt", text);
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open((box / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
            RecordingDecompressView view(box / "tokens.txt", "-");
            ::_exit(Attempt(view).empty() ? 0 : 1);
        }
        const std::optional<int> status = test::EndOf(child);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), text == good ? 0 : 1);
        EXPECT_EQ(ReadBytes(box / "stdout"), text == good ? bytes : "");
    }
}

}  // namespace
}  // namespace tavrel
