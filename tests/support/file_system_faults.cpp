// Stands in for the C library's calls of those names: a definition in the program comes before
// the library's, which it calls when no fault is set.
#include "file_system_faults.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavrel::test {

FileSystemFaults& Faults()
{
    static FileSystemFaults faults;
    return faults;
}

namespace {

template <typename Function>
Function* Real(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

int Refuse(int error)
{
    errno = error;
    return -1;
}

// Tells the call, from whichever thread makes it.
void Tell(const char* call)
{
    static std::mutex telling;
    if (Faults().onCall)
        Faults().onCall(call);
    if (Faults().calls != nullptr) {
        const std::lock_guard lock(telling);
        Faults().calls->emplace_back(call);
    }
}

// Says whether this process holds open the file that `name` in `folder` names.
bool HeldOpen(int folder, const char* name)
{
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return false;
    bool held = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat st {};
        if (entry->d_name[0] != '.' && ::fstat(std::atoi(entry->d_name), &st) == 0 && st.st_dev == named.st_dev &&
            st.st_ino == named.st_ino)
            held = true;
    }
    ::closedir(fds);
    return held;
}

// Says whether the open folder holds a file libfuse keeps for a removed name.
bool HoldsFuseHiddenFile(int folder)
{
    DIR* entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (entries == nullptr)
        return false;
    bool hidden = false;
    while (const dirent* entry = ::readdir(entries))
        hidden = hidden || std::string_view(entry->d_name).starts_with(".fuse_hidden");
    ::closedir(entries);
    return hidden;
}

// Tells the call and says whether it is to fail.
bool Fails(const char* call)
{
    Tell(call);
    return Faults().failing == call;
}

}  // namespace

}  // namespace tavrel::test

using tavrel::test::Fails;
using tavrel::test::Faults;
using tavrel::test::HeldOpen;
using tavrel::test::HoldsFuseHiddenFile;
using tavrel::test::Real;
using tavrel::test::Refuse;
using tavrel::test::Tell;

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        Tell("open unnamed");
        if (Faults().noUnnamedFiles)
            return Refuse(EOPNOTSUPP);
    }
    static const auto real = Real<int(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (Fails("linkat"))
        return Refuse(Faults().failsWith);
    if (Faults().noHardLinks)
        return Refuse(EPERM);
    static const auto real = Real<int(int, const char*, int, const char*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (Fails("renameat"))
        return Refuse(Faults().failsWith);
    if (Faults().calls != nullptr && HeldOpen(toFolder, to))
        Tell("renameat over a file held open");
    static const auto real = Real<int(int, const char*, int, const char*)>("renameat");
    return real(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    if (Fails("renameat2"))
        return Refuse(Faults().failsWith);
    if (Faults().noRenameFlags && flags != 0)
        return Refuse(EINVAL);
    static const auto real = Real<int(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char* path, int flags) noexcept
{
    if (Fails("unlinkat"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, const char*, int)>("unlinkat");
    return real(folder, path, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    if (Fails("fchown"))
        return Refuse(Faults().failsWith);
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, uid_t, gid_t)>("fchown");
    return real(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (Fails("fchmod"))
        return Refuse(Faults().failsWith);
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, mode_t)>("fchmod");
    return real(fd, mode);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (Fails("fallocate"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, int, off_t, off_t)>("fallocate");
    return real(fd, mode, offset, length);
}

extern "C" int fstatvfs(int fd, struct statvfs* room) noexcept
{
    if (Fails("fstatvfs"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, struct statvfs*)>("fstatvfs");
    const int told = real(fd, room);
    if (told == 0 && Faults().noSize) {
        const unsigned long blockSize = room->f_frsize;
        *room = {};
        room->f_bsize = blockSize;
        room->f_frsize = blockSize;
    }
    return told;
}

extern "C" int fdatasync(int fd)
{
    if (Fails("fdatasync"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int)>("fdatasync");
    return real(fd);
}

extern "C" int fsync(int fd)
{
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (Fails(folder ? "fsync folder" : "fsync"))
        return Refuse(Faults().failsWith);
    if (folder && Faults().hiddenFilesFailFolderSync && HoldsFuseHiddenFile(fd))
        return Refuse(EIO);
    static const auto real = Real<int(int)>("fsync");
    return real(fd);
}

extern "C" int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags)
{
    if (Fails("sync_file_range"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, off_t, off_t, unsigned int)>("sync_file_range");
    return real(fd, offset, count, flags);
}

extern "C" int ftruncate(int fd, off_t length) noexcept
{
    if (Fails("ftruncate"))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, off_t)>("ftruncate");
    return real(fd, length);
}

extern "C" int close(int fd)
{
    struct stat st {};
    const bool regular = Faults().failing == "close" && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    static const auto real = Real<int(int)>("close");
    const int closed = real(fd);
    if (regular && closed == 0)
        return Refuse(Faults().failsWith);
    return closed;
}
