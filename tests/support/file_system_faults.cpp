// Stands in for the C library's calls of those names: a definition in the program comes before
// the library's, which it calls when no fault is set.
#include "file_system_faults.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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

}  // namespace

}  // namespace tavrel::test

using tavrel::test::Faults;
using tavrel::test::Real;
using tavrel::test::Refuse;

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (Faults().noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE)
        return Refuse(EOPNOTSUPP);
    static const auto real = Real<int(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (Faults().noHardLinks)
        return Refuse(EPERM);
    static const auto real = Real<int(int, const char*, int, const char*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    if (Faults().noRenameFlags && flags != 0)
        return Refuse(EINVAL);
    static const auto real = Real<int(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, uid_t, gid_t)>("fchown");
    return real(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, mode_t)>("fchmod");
    return real(fd, mode);
}
