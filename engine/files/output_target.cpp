#include "files/output_target.h"

#include "file_system.h"
#include "files/file_errors.h"
#include "files/path_walk.h"
#include "files/paths.h"
#include "platform_error.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace tavrel {

namespace {

[[noreturn]] void Refuse(const ErrorFile& path, int error)
{
    throw CannotCreate(path, error);
}

// Opens the stream non-blocking, so that a FIFO with no reader fails at once (ENXIO) instead of
// hanging, and makes it blocking again for the writes.
FileDescriptor OpenStream(const ErrorFile& path, int folder, const char* name, int flags)
{
    FileDescriptor stream(::openat(folder, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags));
    if (!stream.valid())
        Refuse(path, errno);
    const int status = ::fcntl(stream.get(), F_GETFL);
    if (status < 0 || ::fcntl(stream.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        Refuse(path, errno);
    return stream;
}

// Says whether the folder takes new names but lets none be removed or replaced; a file system
// without such flags says no.
bool AppendOnly(int folder)
{
    const FileDescriptor open(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    return open.valid() && ::ioctl(open.get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// Only regular files are replaced, and only when writing them would be allowed: root included,
// for whom a file with no write permission at all counts as read-only.
void CheckExistingFile(const ErrorFile& path, const std::optional<FileIdentity>& input, OutputTarget& target)
{
    target.file = FileDescriptor(
        ::openat(target.folder.get(), target.name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!target.file.valid())
        Refuse(path, errno);
    if (::fstat(target.file.get(), &target.old) != 0)
        Refuse(path, errno);
    if (!S_ISREG(target.old.st_mode))
        throw NotARegularFile(Concern::Output, path);
    if ((target.old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        Refuse(path, EACCES);
    // In a sticky folder only the file's owner, the folder's or root may replace it: found now,
    // not after the whole text is written.
    struct stat folder {};
    if (::fstat(target.folder.get(), &folder) != 0)
        Refuse(path, errno);
    const uid_t self = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && self != 0 && target.old.st_uid != self && folder.st_uid != self)
        Refuse(path, EPERM);
    // A folder that only takes new names (chattr +a) lets no file be replaced, for root too.
    if (AppendOnly(target.folder.get()))
        Refuse(path, EPERM);
    // The input is held open and locked until the command ends.
    if (IsTheInput(target.old, input))
        throw OutputIsInput(path);
    if (::flock(target.file.get(), LOCK_EX | LOCK_NB) != 0)
        Refuse(path, errno);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(target.file.get(), F_OFD_SETLK, &whole) != 0)
        Refuse(path, errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno);
}

}  // namespace

OutputTarget ExamineOutput(const ErrorFile& path, const std::optional<FileIdentity>& input)
{
    PathEnd end = WalkPath(path.given);
    if (end.error != 0)
        Refuse(path, end.error);
    OutputTarget target;
    target.folder = std::move(end.folder);
    target.name = std::move(end.name);
    if (!end.exists) {
        target.kind = OutputTarget::Kind::NewFile;
        return target;
    }
    if (end.ownDescriptor >= 0) {
        target.kind = OutputTarget::Kind::Stream;
        target.file = FileDescriptor(::fcntl(end.ownDescriptor, F_DUPFD_CLOEXEC, 3));
        if (!target.file.valid())
            Refuse(path, errno);
        if (S_ISDIR(end.status.st_mode))
            Refuse(path, EISDIR);
        // Written at its place, the input would be overwritten or grown as it is read.
        if (IsTheInput(end.status, input))
            throw OutputIsInput(path);
        return target;
    }
    const mode_t type = end.status.st_mode;
    if (S_ISDIR(type))
        Refuse(path, EISDIR);
    if (S_ISFIFO(type) || S_ISCHR(type)) {
        // There is nothing to keep: the stream is written directly.
        target.kind = OutputTarget::Kind::Stream;
        if (end.stream.valid()) {
            const std::string reached = "/proc/self/fd/" + std::to_string(end.stream.get());
            target.file = OpenStream(path, AT_FDCWD, reached.c_str(), 0);
        } else {
            target.file = OpenStream(path, target.folder.get(), target.name.c_str(), O_NOFOLLOW);
        }
        return target;
    }
    if (!S_ISREG(type))
        throw NotARegularFile(Concern::Output, path);
    CheckExistingFile(path, input, target);
    target.kind = OutputTarget::Kind::ExistingFile;
    return target;
}

}  // namespace tavrel
