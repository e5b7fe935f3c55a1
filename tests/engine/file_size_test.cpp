/*
 * Checks what GetFileSize and FileExists answer for regular files, folders and names that lead
 * nowhere, using files made in a sandbox.
 */
#include "file_system.h"
#include "files/paths.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrel {
namespace {

TEST(GetFileSize, MeasuresFromTheDirectoryEntry)
{
    test::Sandbox dir;
    test::WriteBytes(dir / "five", "12345");
    test::WriteBytes(dir / "empty", "");
    EXPECT_EQ(GetFileSize(dir / "five"), 5);
    EXPECT_EQ(GetFileSize(dir / "empty"), 0);
    // A missing file, a folder and an empty name give 0 just as an empty file does, so 0 doesn't
    // show that a file is there.
    EXPECT_EQ(GetFileSize(dir / "missing"), 0);
    EXPECT_EQ(GetFileSize(dir.root().string()), 0);
    EXPECT_EQ(GetFileSize(""), 0);
}

TEST(GetFileSize, MeasuresFilesOfFourGibibytesAndMore)
{
    test::Sandbox dir;
    const std::string path = dir / "sparse";
    test::WriteBytes(path, "");
    // Extending an empty file writes no data, so 2^32 bytes, one more than an unsigned 32-bit size
    // can hold, need hardly any disk space.
    if (::truncate(path.c_str(), 4294967296) != 0)
        GTEST_SKIP() << "the temp folder holds no sparse file of 4 GiB";
    EXPECT_EQ(GetFileSize(path), 4294967296);
}

TEST(GetFileSize, MeasuresAFileAnotherHolderKeepsLocked)
{
    test::Sandbox dir;
    const std::string path = dir / "held";
    test::WriteBytes(path, "1234567");
    const int fd = ::open(path.c_str(), O_RDONLY);
    // The lock goes when the descriptor is closed, so that has to wait until the size is read.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(GetFileSize(path), 7);
    ::close(fd);
}

TEST(FileExists, IsTrueForFilesButNotFolders)
{
    test::Sandbox dir;
    test::WriteBytes(dir / "file", "x");
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_FALSE(FileExists(dir.root().string()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists("C:\\"));
}

}  // namespace
}  // namespace tavrel
