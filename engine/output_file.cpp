#include "output_file.h"

#include "file_system.h"
#include "platform_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavrel {

namespace {

// Non-blocking so that a FIFO with no reader fails at once (ENXIO) instead of hanging.
constexpr int kOpenFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

}  // namespace

OutputFile::OutputFile(const std::string& path, std::int64_t length) : path_(path)
{
    if (IsDrivePath(path))
        throw CannotCreateFile(path, path.size() == 3 ? "Is a directory" : "No such file or directory");
    fd_ = FileDescriptor(::open(path.c_str(), kOpenFlags));
    if (!fd_.valid() && errno == ENOENT) {
        fd_ = FileDescriptor(::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666));
        // O_EXCL refuses a dangling link; create its target as any editor would.
        if (!fd_.valid() && errno == EEXIST)
            fd_ = FileDescriptor(::open(path.c_str(), kOpenFlags | O_CREAT, 0666));
        created_ = fd_.valid();
    }
    if (!fd_.valid())
        throw CannotCreateFile(path, ReasonText(errno));
    // A throwing constructor runs no destructor: remove a file created here before failing.
    try {
        Prepare(length);
    } catch (...) {
        RemoveIfUnfinished();
        throw;
    }
}

void OutputFile::Prepare(std::int64_t length)
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw CannotCreateFile(path_, ReasonText(errno));
    device_ = st.st_dev;
    inode_ = st.st_ino;
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw CannotCreateFile(path_, ReasonText(errno));
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0)
        throw CannotCreateFile(path_, ReasonText(errno));
    if (S_ISREG(st.st_mode)) {
        EnsureRoomFor(length, static_cast<std::int64_t>(st.st_blocks) * 512);
        // A file just created is empty already; truncating it anyway makes ext4 flush the
        // whole text to disk on close (its guard for files rewritten in place).
        const bool empty = created_ && st.st_size == 0;
        if (!empty && ::ftruncate(fd_.get(), 0) != 0)
            throw CannotCreateFile(path_, ReasonText(errno));
    }
}

void OutputFile::EnsureRoomFor(std::int64_t length, std::int64_t bytesHeld) const
{
    struct statvfs fs {};
    if (::fstatvfs(fd_.get(), &fs) != 0)
        return;
    // Root may write into the blocks reserved for it.
    const std::uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    const std::int64_t room = static_cast<std::int64_t>(blocks * fs.f_frsize) + bytesHeld;
    if (length > room)
        throw PlatformError(kStreamWriteError);
}

OutputFile::~OutputFile()
{
    RemoveIfUnfinished();
}

void OutputFile::RemoveIfUnfinished()
{
    if (finished_ || !created_)
        return;
    // Remove the unfinished file only if the path still names the file we created.
    struct stat named {};
    if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_)
        ::unlink(path_.c_str());
}

void OutputFile::Write(const char* data, std::size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(fd_.get(), data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw PlatformError(kStreamWriteError);
        data += written;
        count -= static_cast<std::size_t>(written);
    }
}

void OutputFile::Close()
{
    if (::close(fd_.release()) != 0)
        throw PlatformError(kStreamWriteError);
    finished_ = true;
}

}  // namespace tavrel
