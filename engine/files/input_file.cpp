#include "files/input_file.h"

#include "files/file_errors.h"
#include "files/path_walk.h"
#include "files/read_fully.h"
#include "platform_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

InputFile::InputFile(const std::string& path, Lock lock)
    // The file is opened non-blocking so that opening a FIFO returns at once instead of waiting
    // for a writer.
    : name_(NamedInErrors(path)), fd_(OpenPath(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (!fd_.valid())
        throw CannotOpen(name_, errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw CannotOpen(name_, errno);
    if (!S_ISREG(st.st_mode))
        throw NotARegularFile(Concern::Input, name_);
    if (::flock(fd_.get(), (lock == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        throw CannotOpen(name_, errno);
    size_ = static_cast<std::int64_t>(st.st_size);
    identity_ = IdentityOf(st);
    modified_ = st.st_mtim;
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
    // Grown, it may have been appended to, which leaves what was read as it was.
    if (st.st_size == size_ && (st.st_mtim.tv_sec != modified_.tv_sec || st.st_mtim.tv_nsec != modified_.tv_nsec))
        throw ReadError();
}

}  // namespace tavrel
