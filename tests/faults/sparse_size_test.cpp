// The size probe on a file of exactly 4 GiB, kept sparse so that it costs no disk, while
// another holder keeps it locked.
#include "file_system.h"
#include "files/file_descriptor.h"
#include "sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::test {
namespace {

TEST(SizeProbe, MeasuresALockedSparseFileOfFourGiB)
{
    constexpr std::int64_t kFourGiB = 4294967296;
    Sandbox box;
    const std::string path = box / "sparse.bin";
    FileDescriptor fd(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
    if (::ftruncate(fd.get(), kFourGiB) != 0)
        GTEST_SKIP() << "this file system cannot hold a 4 GiB file";
    struct stat st {};
    ASSERT_EQ(::fstat(fd.get(), &st), 0);
    if (st.st_blocks * 512 >= kFourGiB)
        GTEST_SKIP() << "this file system does not keep files sparse";

    EXPECT_EQ(GetFileSize(path), kFourGiB);
}

}  // namespace
}  // namespace tavrel::test
