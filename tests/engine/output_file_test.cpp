// The output's safe replacement: what a replaced file keeps, and the hidden temporary file used
// where a file system has no unnamed ones, which nothing must outlive.
#include "files/file_descriptor.h"
#include "files/output_file.h"
#include "files/replacement_file.h"
#include "platform_error.h"
#include "sandbox.h"
#include "signal_cleanup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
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

    OutputFile output(box / "link.txt", 8, std::nullopt);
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
        OutputFile output(box / "new.txt", 3, std::nullopt);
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
        OutputFile replacing(box / "old.txt", 8, std::nullopt);
        OutputFile creating(box / "new.txt", 8, std::nullopt);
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
    OutputFile output(box / "out.txt", 100, std::nullopt);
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
        OutputFile output(box / "out.txt", 8, std::nullopt);
        box.File("out.txt", "appeared");
        WriteWhole(output, "new text");
    }
    EXPECT_EQ(test::ReadBytes(box / "out.txt"), "new text");

    fs::remove(box / "out.txt");
    OutputFile output(box / "out.txt", 8, std::nullopt);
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
        ReplacementFile file(folder.get(), "out.txt", 0644, ReplacementFile::Kind::Named);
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
        ReplacementFile file(folder.get(), "new.txt", 0644, ReplacementFile::Kind::Named);
        EXPECT_TRUE(file.PutInPlace(false));
    }
    {
        // Where something is already, only replacing puts it in place.
        ReplacementFile file(folder.get(), "new.txt", 0644, ReplacementFile::Kind::Named);
        EXPECT_FALSE(file.PutInPlace(false));
        EXPECT_EQ(test::Names(box.root()).size(), 3u);
    }
    EXPECT_EQ(test::Names(box.root()), (std::set<std::string>{"new.txt", "out.txt"}));
}

// Ended by a signal while its text is being written, the process leaves nothing behind and
// ends as the signal says; a signal it ignores stays ignored.
TEST_F(NamedReplacement, IsRemovedWhenASignalEndsTheProcess)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored" : ""));
            const pid_t child = ::fork();
            if (child == 0) {
                if (ignored)
                    std::signal(signal, SIG_IGN);
                InstallSignalCleanup();
                bool survived = false;
                {
                    ReplacementFile file(folder.get(), "out.txt", 0644, ReplacementFile::Kind::Named);
                    (void)!::write(file.fd(), "part", 4);
                    ::raise(signal);
                    survived = test::Names(box.root()).size() == 1;
                }
                ::_exit(survived ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (ignored)
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            else
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(test::Names(box.root()), std::set<std::string>{});
        }
    }
}

}  // namespace
}  // namespace tavrel
