#include "files/input_file.h"

#include "files/file_errors.h"
#include "files/path_walk.h"
#include "files/paths.h"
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
    : name_(NamedInErrors(path)),
      fd_(HoldsNul(path) ? FileDescriptor() : OpenPath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (HoldsNul(path))
        throw CannotOpen(name_, EINVAL);
    if (!fd_.valid())
        throw CannotOpen(name_, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw CannotOpen(name_, errno);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(Concern::Input, name_);
    if (::flock(fd_.get(), (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        throw CannotOpen(name_, errno);
    HoldRecordLock(lock);
    size_ = static_cast<std::int64_t>(st.st_size);
    // A pseudo file (/proc/self/status) says 0 bytes and holds text all the same: its size
    // can't be what is rendered.
    std::uint8_t first = 0;
    if (size_ == 0 && ::pread(fd_.get(), &first, 1, 0) > 0)
        throw NotARegularFile(Concern::Input, name_);
    identity_ = IdentityOf(st);
    modified_ = st.st_mtim;
    statusChanged_ = st.st_ctim;
}

// Record locks (fcntl, as SQLite takes them) bar the file as flock does: an exclusive run wants
// none held by another, a shared one no write lock. The run's own read lock then keeps other
// writers' locks off until it ends. A file system that keeps no record locks has none to mind.
void InputFile::HoldRecordLock(Lock lock) const
{
    struct flock whole {};
    whole.l_type = lock == Lock::Exclusive ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd_.get(), F_OFD_GETLK, &whole) != 0) {
        if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
            return;
        throw CannotOpen(name_, errno);
    }
    if (whole.l_type != F_UNLCK)
        throw CannotOpen(name_, EWOULDBLOCK);
    whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd_.get(), F_OFD_SETLK, &whole) != 0)
        throw CannotOpen(name_, errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno);
}

std::size_t InputFile::ReadAt(std::int64_t offset, std::uint8_t* buffer, std::size_t count) const
{
    return ReadFully(fd_.get(), buffer, count, offset);
}

void InputFile::CheckUnchanged() const
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw ReadError(errno);
    if (st.st_size < size_)
        throw ReadError();
    // Grown, it may have been appended to, which leaves what was read as it was. A writer may
    // set the modification time back (cp -p, touch -r), but every write and every such setting
    // moves the status change time, which no program can set.
    if (st.st_size == size_ && (!Same(st.st_mtim, modified_) || !Same(st.st_ctim, statusChanged_)))
        throw ReadError();
}

}  // namespace tavrel
