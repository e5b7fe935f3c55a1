#include "files/output_target.h"

#include "file_system.h"
#include "files/file_errors.h"
#include "files/paths.h"
#include "platform_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace tavrel {

namespace {

[[noreturn]] void Refuse(const std::string& path, int error)
{
    throw CannotCreateFile(path, ReasonText(error));
}

[[noreturn]] void Refuse(const std::string& path, const char* reason)
{
    throw CannotCreateFile(path, reason);
}

// The target of a symbolic link, followed to its end; a dangling link is refused, since writing
// through it would create a file wherever the link's owner chose.
std::string LinkTarget(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        Refuse(path, errno);
    return resolved.get();
}

void OpenFolder(const std::string& path, const std::string& file, OutputTarget& target)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    target.name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (target.name.empty())
        Refuse(path, EISDIR);
    target.folder = FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!target.folder.valid())
        Refuse(path, errno);
}

// Only regular files are replaced, and only when writing them would be allowed: root included,
// for whom a file with no write permission at all counts as read-only.
void CheckExistingFile(const std::string& path, const std::string& file, const std::optional<FileIdentity>& input,
                       OutputTarget& target)
{
    target.file = FileDescriptor(::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!target.file.valid())
        Refuse(path, errno);
    if (::fstat(target.file.get(), &target.old) != 0)
        Refuse(path, errno);
    if (!S_ISREG(target.old.st_mode))
        Refuse(path, "Not a regular file");
    if ((target.old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        Refuse(path, EACCES);
    // The input is held open and locked until the command ends.
    if (input && *input == IdentityOf(target.old))
        Refuse(path, EWOULDBLOCK);
    if (::flock(target.file.get(), LOCK_EX | LOCK_NB) != 0)
        Refuse(path, errno);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(target.file.get(), F_OFD_SETLK, &whole) != 0)
        Refuse(path, errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno);
}

}  // namespace

OutputTarget ExamineOutput(const std::string& path, const std::optional<FileIdentity>& input)
{
    if (IsDrivePath(path))
        Refuse(path, path.size() == 3 ? EISDIR : ENOENT);
    if (path.empty())
        Refuse(path, ENOENT);

    OutputTarget target;
    std::string file = path;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno != ENOENT)
            Refuse(path, errno);
        OpenFolder(path, file, target);
        target.kind = OutputTarget::Kind::NewFile;
        return target;
    }
    if (S_ISLNK(st.st_mode)) {
        file = LinkTarget(path);
        if (::stat(file.c_str(), &st) != 0)
            Refuse(path, errno);
    }
    if (S_ISDIR(st.st_mode))
        Refuse(path, EISDIR);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Nothing to keep: written directly. Non-blocking, so a FIFO with no reader fails at
        // once (ENXIO) instead of hanging; blocking again for the writes.
        target.kind = OutputTarget::Kind::Stream;
        target.file = FileDescriptor(::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!target.file.valid())
            Refuse(path, errno);
        const int flags = ::fcntl(target.file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(target.file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
            Refuse(path, errno);
        return target;
    }
    if (!S_ISREG(st.st_mode))
        Refuse(path, "Not a regular file");
    OpenFolder(path, file, target);
    CheckExistingFile(path, file, input, target);
    target.kind = OutputTarget::Kind::ExistingFile;
    return target;
}

}  // namespace tavrel
