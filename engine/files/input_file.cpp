#include "files/input_file.h"

#include "files/file_errors.h"
#include "files/read_fully.h"
#include "platform_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

bool Same(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

InputFile::InputFile(const std::string& path, Lock lock)
    // The file is opened non-blocking so that opening a FIFO returns at once instead of waiting
    // for a writer.
    : fd_(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (!fd_.valid())
        throw CannotOpenFile(path, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw CannotOpenFile(path, errno);
    if (!S_ISREG(st.st_mode))
        throw CannotOpenFile(path, "Not a regular file");
    if (::flock(fd_.get(), (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        throw CannotOpenFile(path, errno);
    size_ = static_cast<std::int64_t>(st.st_size);
    identity_ = IdentityOf(st);
    modified_ = st.st_mtim;
    statusChanged_ = st.st_ctim;
}

std::size_t InputFile::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) const
{
    return ReadFully(fd_.get(), buffer, count, offset);
}

void InputFile::CheckUnchanged() const
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw StreamReadError(errno);
    if (st.st_size < size_)
        throw StreamReadError();
    // Grown, it may have been appended to, which leaves what was read as it was. A writer may
    // set the modification time back (cp -p, touch -r), but every write and every such setting
    // moves the status change time, which no program can set.
    if (st.st_size == size_ && (!Same(st.st_mtim, modified_) || !Same(st.st_ctim, statusChanged_)))
        throw StreamReadError();
}

}  // namespace tavrel
