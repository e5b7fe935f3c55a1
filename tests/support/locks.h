#pragma once

#include "child_process.h"
#include "files/file_descriptor.h"

#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>

namespace tavrel::test {

// Opens the file apart from whatever else has it open and locks it with flock as another program
// would lock it, exclusively or, with LOCK_SH, as a reader; returns an invalid descriptor when
// that fails.
inline FileDescriptor LockedByAnother(const std::string& path, int kind = LOCK_EX)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), kind | LOCK_NB) != 0)
        return FileDescriptor();
    return fd;
}

// Puts the whole file under a record lock (fcntl) of another process, as SQLite takes one.
inline std::shared_ptr<OtherProcess> RecordLockedByAnother(const std::string& path)
{
    return std::make_shared<OtherProcess>([path](const std::function<void()>& ready) {
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0)
            ready();
    });
}

}  // namespace tavrel::test
