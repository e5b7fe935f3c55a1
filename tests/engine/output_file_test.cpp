// These tests check the output's safe replacement: what a replaced file keeps, and the hidden
// temporary file used where a file system has no unnamed ones, which nothing must outlive.
#include "child_process.h"
#include "error_texts.h"
#include "files/file_descriptor.h"
#include "files/output_file.h"
#include "files/replacement_file.h"
#include "platform_error.h"
#include "sandbox.h"
#include "signal_cleanup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <random>
#include <set>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

void WriteWhole(OutputFile& output, const std::string& text)
{
    output.Write(text.data(), text.size());
    output.Commit();
}

struct stat StatusOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st;
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionsOwnerAndGroupAndTheLinksToIt)
{
    test::Sandbox box;
    const std::string path = box.File("out.txt", "old text");
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::link(path.c_str(), (box / "other name").c_str()), 0);
    fs::create_symlink(path, box / "link.txt");

    OutputFile output(box / "link.txt", 8, std::nullopt, OutputFile::Sync::Yes);
    EXPECT_EQ(test::ReadBytes(path), "old text");  // nothing changes before the commit
    WriteWhole(output, "new text");

    EXPECT_EQ(test::ReadBytes(path), "new text");
    const struct stat st = StatusOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_TRUE(fs::is_symlink(box / "link.txt"));
    EXPECT_EQ(fs::read_symlink(box / "link.txt"), path);
    // Another name of the old file is another file now: it keeps the old text.
    EXPECT_EQ(test::ReadBytes(box / "other name"), "old text");
    EXPECT_EQ(test::Names(box.root()), (std::set<std::string>{"link.txt", "other name", "out.txt"}));
}

TEST(OutputFile, ANewFileTakesTheUsualPermissions)
{
    test::Sandbox box;
    const mode_t previous = ::umask(027);
    {
        OutputFile output(box / "new.txt", 3, std::nullopt, OutputFile::Sync::Yes);
        WriteWhole(output, "abc");
    }
    ::umask(previous);
    EXPECT_EQ(StatusOf(box / "new.txt").st_mode & 07777, 0640u);
}

TEST(OutputFile, WhatIsNotCommittedIsDiscarded)
{
    test::Sandbox box;
    box.File("old.txt", "old text");
    {
        OutputFile replacing(box / "old.txt", 8, std::nullopt, OutputFile::Sync::Yes);
        OutputFile creating(box / "new.txt", 8, std::nullopt, OutputFile::Sync::Yes);
        replacing.Write("new text", 8);
        creating.Write("new text", 8);
    }
    EXPECT_EQ(test::ReadBytes(box / "old.txt"), "old text");
    EXPECT_EQ(test::Names(box.root()), std::set<std::string>{"old.txt"});
}

TEST(OutputFile, ATextShorterThanReservedIsNeverPutInPlace)
{
    test::Sandbox box;
    box.File("out.txt", "old text");
    OutputFile output(box / "out.txt", 100, std::nullopt, OutputFile::Sync::Yes);
    output.Write("short", 5);
    EXPECT_THROW(output.Commit(), PlatformError);
    EXPECT_EQ(test::ReadBytes(box / "out.txt"), "old text");
}

// A file that appears under the name while the text is written is checked as an existing
// output would be, then replaced.
TEST(OutputFile, AFileCreatedMeanwhileIsReplacedUnlessItIsLocked)
{
    test::Sandbox box;
    {
        OutputFile output(box / "out.txt", 8, std::nullopt, OutputFile::Sync::Yes);
        box.File("out.txt", "appeared");
        WriteWhole(output, "new text");
    }
    EXPECT_EQ(test::ReadBytes(box / "out.txt"), "new text");

    fs::remove(box / "out.txt");
    OutputFile output(box / "out.txt", 8, std::nullopt, OutputFile::Sync::Yes);
    box.File("out.txt", "appeared");
    FileDescriptor holder(::open((box / "out.txt").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
    output.Write("new text", 8);
    EXPECT_THROW(output.Commit(), PlatformError);
    EXPECT_EQ(test::ReadBytes(box / "out.txt"), "appeared");
}

class NamedReplacement : public ::testing::Test {
protected:
    test::Sandbox box;
    FileDescriptor folder{::open(box.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

TEST_F(NamedReplacement, IsHiddenUntilPutInPlaceAndReplacesOrCreatesInOneStep)
{
    box.File("out.txt", "old");
    {
        ReplacementFile file({}, folder.get(), "out.txt", 0644, ReplacementFile::Kind::Named);
        ASSERT_EQ(file.kind(), ReplacementFile::Kind::Named);
        ASSERT_EQ(::write(file.fd(), "new", 3), 3);
        const auto names = test::Names(box.root());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names.begin()->rfind(".out.txt.tavrel-", 0), 0u) << *names.begin();
        EXPECT_EQ(test::ReadBytes(box / "out.txt"), "old");
        EXPECT_TRUE(file.PutInPlace(true));
    }
    EXPECT_EQ(test::ReadBytes(box / "out.txt"), "new");
    EXPECT_EQ(test::Names(box.root()), std::set<std::string>{"out.txt"});

    {
        ReplacementFile file({}, folder.get(), "new.txt", 0644, ReplacementFile::Kind::Named);
        EXPECT_TRUE(file.PutInPlace(false));
    }
    {
        // Where something is already, only replacing puts it in place.
        ReplacementFile file({}, folder.get(), "new.txt", 0644, ReplacementFile::Kind::Named);
        EXPECT_FALSE(file.PutInPlace(false));
        EXPECT_EQ(test::Names(box.root()).size(), 3u);
    }
    EXPECT_EQ(test::Names(box.root()), (std::set<std::string>{"new.txt", "out.txt"}));
}

// Ended by a signal while its text is being written, a process whose main installed the
// cleanup leaves nothing behind and ends as the signal says; a signal it ignores stays ignored.
TEST_F(NamedReplacement, IsRemovedWhenASignalEndsTheProcess)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored" : ""));
            const pid_t child = ::fork();
            if (child == 0) {
                if (ignored)
                    std::signal(signal, SIG_IGN);
                InstallSignalCleanup();
                bool survived = false;
                {
                    ReplacementFile file({}, folder.get(), "out.txt", 0644, ReplacementFile::Kind::Named);
                    (void)!::write(file.fd(), "part", 4);
                    ::raise(signal);
                    survived = test::Names(box.root()).size() == 1;
                }
                ::_exit(survived ? 0 : 1);
            }
            const std::optional<int> ended = test::EndOf(child);
            ASSERT_TRUE(ended);
            const int status = *ended;
            if (ignored)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            else
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(test::Names(box.root()), std::set<std::string>{});
        }
    }
}

// A signal comes at any moment, many times over, between a hidden name's creation and its
// registration included: whatever the moment, no hidden name outlives the process.
TEST_F(NamedReplacement, NoSignalFindsANameUnregistered)
{
    std::mt19937 random(16);
    for (int run = 0; run < 200; ++run) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(10);  // a signal lost would leave it running
            InstallSignalCleanup();
            for (;;) {
                ReplacementFile file({}, folder.get(), "out.txt", 0644, ReplacementFile::Kind::Named);
                file.PutInPlace(true);
            }
        }
        ::usleep(static_cast<useconds_t>(random() % 2000));
        ::kill(child, random() % 2 == 0 ? SIGINT : SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM) << status;
        auto names = test::Names(box.root());
        names.erase("out.txt");
        ASSERT_EQ(names, std::set<std::string>{}) << "run " << run;
    }
}

// Returns what a name in /proc leads to when it is the output, or the error it gets; `setUp`
// gives the name, and the descriptor the output comes out of.
std::string ThroughProc(const std::function<std::pair<std::string, int>()>& setUp)
{
    return test::RunInChild([&] {
        const auto [path, reading] = setUp();
        try {
            OutputFile output(path, 5, std::nullopt, OutputFile::Sync::Yes);
            WriteWhole(output, "token");
        } catch (const std::exception& e) {
            return ErrorMessage(e);
        }
        pollfd ready{reading, POLLIN, 0};
        char text[16];
        if (::poll(&ready, 1, 5000) != 1)
            return std::string("nothing came");
        const ssize_t n = ::read(reading, text, sizeof text);
        return std::string(text, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    });
}

std::pair<int, int> Pipe()
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    return {ends[0], ends[1]};
}

// /dev/stdout, /proc/self/fd/N and a shell's >(...) name one of the process's own descriptors,
// which is written through at its place, as standard output is: a pipe, FIFO, terminal or
// socket, and a regular file too, which is not replaced, so that what its other writers wrote
// before and after stays.
TEST(OutputFile, AnOwnDescriptorIsWrittenThrough)
{
    test::Sandbox box;
    EXPECT_EQ(ThroughProc([] {
                  const auto [reading, writing] = Pipe();
                  ::dup2(writing, STDOUT_FILENO);
                  return std::pair(std::string("/dev/stdout"), reading);
              }),
              "token");
    EXPECT_EQ(ThroughProc([] {
                  const auto [reading, writing] = Pipe();
                  ::dup2(writing, STDERR_FILENO);
                  return std::pair(std::string("/dev/stderr"), reading);
              }),
              "token");
    EXPECT_EQ(ThroughProc([] {
                  const auto [reading, writing] = Pipe();
                  return std::pair("/proc/self/fd/" + std::to_string(writing), reading);
              }),
              "token");
    EXPECT_EQ(ThroughProc([&box] {
                  EXPECT_EQ(::mkfifo((box / "fifo").c_str(), 0600), 0);
                  const int fifo = ::open((box / "fifo").c_str(), O_RDWR);
                  return std::pair("/dev/fd/" + std::to_string(fifo), fifo);
              }),
              "token");
    EXPECT_EQ(ThroughProc([] {
                  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
                  EXPECT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
                  const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
                  return std::pair("/proc/self/fd/" + std::to_string(side), terminal);
              }),
              "token");
    EXPECT_EQ(ThroughProc([] {
                  int ends[2] = {-1, -1};
                  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
                  return std::pair("/proc/self/fd/" + std::to_string(ends[0]), ends[1]);
              }),
              "token");
    // The child acts as `{ echo header; tavrel-cli ... /dev/stdout; echo footer; } > log` would.
    const std::string log = box.File("log.txt", "header\n");
    EXPECT_EQ(test::RunInChild([&log] {
                  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
                  ::dup2(fd, STDOUT_FILENO);
                  try {
                      OutputFile output("/dev/stdout", 5, std::nullopt, OutputFile::Sync::Yes);
                      WriteWhole(output, "token");
                  } catch (const std::exception& e) {
                      return ErrorMessage(e);
                  }
                  return std::string((::write(STDOUT_FILENO, "footer\n", 7) == 7) ? "" : "footer not written");
              }),
              "");
    EXPECT_EQ(test::ReadBytes(log), "header\ntokenfooter\n");
}

}  // namespace
}  // namespace tavrel
