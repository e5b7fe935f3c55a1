#include "file_system.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrel {
namespace {

TEST(GetFileSize, MeasuresFromTheDirectoryEntry)
{
    test::TempDir dir;
    test::WriteFile(dir / "five", "12345");
    test::WriteFile(dir / "empty", "");
    EXPECT_EQ(GetFileSize(dir / "five"), 5);
    EXPECT_EQ(GetFileSize(dir / "empty"), 0);
    EXPECT_EQ(GetFileSize(dir / "missing"), 0);
    EXPECT_EQ(GetFileSize(dir.path().string()), 0);
    EXPECT_EQ(GetFileSize(""), 0);
}

TEST(GetFileSize, MeasuresFilesOfFourGibibytesAndMore)
{
    test::TempDir dir;
    const std::string path = dir / "sparse";
    test::WriteFile(path, "");
    if (::truncate(path.c_str(), 4294967296) != 0)
        GTEST_SKIP() << "the temp folder holds no sparse file of 4 GiB";
    EXPECT_EQ(GetFileSize(path), 4294967296);
}

TEST(GetFileSize, MeasuresAFileAnotherHolderKeepsLocked)
{
    test::TempDir dir;
    const std::string path = dir / "held";
    test::WriteFile(path, "1234567");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(GetFileSize(path), 7);
    ::close(fd);
}

TEST(FileExists, IsTrueForFilesButNotFolders)
{
    test::TempDir dir;
    test::WriteFile(dir / "file", "x");
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_FALSE(FileExists(dir.path().string()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists("C:\\"));
}

}  // namespace
}  // namespace tavrel
