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
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace tavrel::test {

// Every wrapper below asks this one object what to do. It is built at its first use, so a wrapper
// called while other statics are still being set up finds it ready. No lock guards its fields, and
// wrappers read them from whichever thread makes the call, so set them before other threads start.
FileSystemFaults& Faults()
{
    static FileSystemFaults faults;
    return faults;
}

namespace {

// RTLD_NEXT finds the next definition after this program's own. Calling the function by its plain
// name would land in the wrapper again and never end. Each wrapper keeps the result in a local
// static, so the lookup happens once.
template <typename Function>
Function* Real(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// Fails the way a system call does: the reason in errno and -1 as the result.
int Refuse(int error)
{
    errno = error;
    return -1;
}

std::mutex& Telling()
{
    static std::mutex telling;
    return telling;
}

void Tell(Call call)
{
    // The callback runs outside the lock, so it may wait, or make a wrapped call itself, without
    // deadlocking on the list. Such a call comes back through here and runs the callback again,
    // and two threads may be in it at once.
    if (Faults().onCall)
        Faults().onCall(call.name);
    if (Faults().calls != nullptr) {
        const std::lock_guard lock(Telling());
        Faults().calls->push_back(std::move(call));
    }
}

// Says whether this process holds open the file that `name` in `folder` names.
bool HeldOpen(int folder, const char* name)
{
    // A descriptor carries no name, so files are matched by device and inode. A symbolic link is
    // not followed, because a rename or removal acts on the link itself and not on its target.
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return false;
    bool held = false;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat st {};
        // Skips "." and "..", which atoi would turn into 0, the descriptor of standard input.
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
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and the caller's descriptor stays open.
    DIR* entries = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (entries == nullptr)
        return false;
    bool hidden = false;
    while (const dirent* entry = ::readdir(entries))
        hidden = hidden || std::string_view(entry->d_name).starts_with(".fuse_hidden");
    ::closedir(entries);
    return hidden;
}

// Returns the call with the file or folder that `fd` is; AT_FDCWD is the current folder.
Call On(const char* name, int fd)
{
    Call call{.name = name};
    struct stat st {};
    // AT_FDCWD is no real descriptor and fstat would refuse it, hence stat on ".". When neither
    // works, device and inode stay 0.
    if ((fd == AT_FDCWD ? ::stat(".", &st) : ::fstat(fd, &st)) == 0) {
        call.device = st.st_dev;
        call.inode = st.st_ino;
    }
    return call;
}

// Tells the call and says whether it is to fail.
bool Fails(Call call)
{
    // Decided before the call is moved away with its name, and before onCall runs. A callback that
    // sets `failing` therefore affects later calls, while failsWith and the no... switches are
    // read afterwards and already count for this one.
    const bool fails = Faults().failing == call.name;
    Tell(std::move(call));
    return fails;
}

bool Fails(const char* name, int fd)
{
    return Fails(On(name, fd));
}

Call Naming(const char* name, const char* from, int toFolder, const char* to)
{
    // Only the folder receiving the new name is identified; the old name's folder is not recorded.
    Call call = On(name, toFolder);
    call.from = from;
    call.to = to;
    return call;
}

}  // namespace

void Mark(const std::string& name)
{
    Tell(Call{.name = name});
}

std::string CallLine(const Call& call)
{
    // Writes eight fields parted by seven tabs, in the order CallOfLine reads them. Nothing is
    // escaped, so the names must hold no tab, nor a line break where lines are split.
    return call.name + '\t' + std::to_string(call.device) + '\t' + std::to_string(call.inode) + '\t' +
           std::to_string(call.offset) + '\t' + std::to_string(call.count) + '\t' + std::to_string(call.flags) +
           '\t' + call.from + '\t' + call.to;
}

Call CallOfLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        fields.push_back(line.substr(at, tab - at));
    // The last field has no tab after it, so the loop leaves it over. A line such as "fsync", 5
    // and 7 gives three fields; the resize adds five empty ones, which read as 0 or "".
    fields.push_back(line.substr(at));
    fields.resize(8);
    const auto number = [](const std::string& text) { return text.empty() ? 0 : std::stoll(text); };
    // Device and inode numbers may use all 64 bits, and stoll throws above 2^63 - 1.
    const auto unsignedNumber = [](const std::string& text) { return text.empty() ? 0 : std::stoull(text); };
    return {.name = fields[0],
            .device = static_cast<dev_t>(unsignedNumber(fields[1])),
            .inode = static_cast<ino_t>(unsignedNumber(fields[2])),
            .offset = number(fields[3]),
            .count = number(fields[4]),
            .flags = static_cast<unsigned>(number(fields[5])),
            .from = fields[6],
            .to = fields[7]};
}

}  // namespace tavrel::test

using tavrel::test::Call;
using tavrel::test::Fails;
using tavrel::test::Naming;
using tavrel::test::On;
using tavrel::test::Faults;
using tavrel::test::HeldOpen;
using tavrel::test::HoldsFuseHiddenFile;
using tavrel::test::Real;
using tavrel::test::Refuse;
using tavrel::test::Tell;

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    mode_t mode = 0;
    // The caller passes a mode only with these flags, and reading an argument that was not passed
    // is undefined. O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared;
    // otherwise opening a plain folder would match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        Tell(On("open unnamed", folder));
        if (Faults().noUnnamedFiles)
            return Refuse(EOPNOTSUPP);
    }
    static const auto real = Real<int(int, const char*, int, ...)>("openat");
    return real(folder, path, flags, mode);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    // The call is told before it is refused, so failed attempts are on the list too. A fault set
    // by name wins over noHardLinks: with both set, the error is failsWith and not EPERM.
    if (Fails(Naming("linkat", from, toFolder, to)))
        return Refuse(Faults().failsWith);
    if (Faults().noHardLinks)
        return Refuse(EPERM);
    static const auto real = Real<int(int, const char*, int, const char*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    if (Fails(Naming("renameat", from, toFolder, to)))
        return Refuse(Faults().failsWith);
    // Must come before the real rename, after which `to` names the new file. The descriptors are
    // searched only while calls are recorded, so onCall alone does not hear of this.
    if (Faults().calls != nullptr && HeldOpen(toFolder, to))
        Tell(Naming("renameat over a file held open", from, toFolder, to));
    static const auto real = Real<int(int, const char*, int, const char*)>("renameat");
    return real(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    Call call = Naming("renameat2", from, toFolder, to);
    call.flags = flags;
    if (Fails(std::move(call)))
        return Refuse(Faults().failsWith);
    // Without flags the call goes through, as a plain rename would.
    if (Faults().noRenameFlags && flags != 0)
        return Refuse(EINVAL);
    static const auto real = Real<int(int, const char*, int, const char*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char* path, int flags) noexcept
{
    Call call = On("unlinkat", folder);
    call.from = path;
    if (Fails(std::move(call)))
        return Refuse(Faults().failsWith);
    // Checked while the name still exists. This extra entry carries no folder, so its device and
    // inode are 0.
    if (Faults().calls != nullptr && HeldOpen(folder, path))
        Tell(Call{.name = "unlinkat of a file held open", .from = path});
    static const auto real = Real<int(int, const char*, int)>("unlinkat");
    return real(folder, path, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept
{
    if (Fails("fchown", fd))
        return Refuse(Faults().failsWith);
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, uid_t, gid_t)>("fchown");
    return real(fd, owner, group);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    if (Fails("fchmod", fd))
        return Refuse(Faults().failsWith);
    if (Faults().noOwners)
        return Refuse(ENOSYS);
    static const auto real = Real<int(int, mode_t)>("fchmod");
    return real(fd, mode);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (Fails("fallocate", fd))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, int, off_t, off_t)>("fallocate");
    return real(fd, mode, offset, length);
}

extern "C" int fstatvfs(int fd, struct statvfs* room) noexcept
{
    if (Fails("fstatvfs", fd))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, struct statvfs*)>("fstatvfs");
    const int told = real(fd, room);
    // Keeps only the block size and clears every other field, so a successful answer shows 0
    // blocks in all and 0 free.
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
    if (Fails("fdatasync", fd))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int)>("fdatasync");
    return real(fd);
}

extern "C" int fsync(int fd)
{
    struct stat st {};
    // Folders get a name of their own, so a test can fail the sync of a file and let the folder's
    // pass, or the other way round.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (Fails(folder ? "fsync folder" : "fsync", fd))
        return Refuse(Faults().failsWith);
    if (folder && Faults().hiddenFilesFailFolderSync && HoldsFuseHiddenFile(fd))
        return Refuse(EIO);
    static const auto real = Real<int(int)>("fsync");
    return real(fd);
}

extern "C" int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags)
{
    Call call = On("sync_file_range", fd);
    call.offset = offset;
    call.count = count;
    call.flags = flags;
    if (Fails(std::move(call)))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, off_t, off_t, unsigned int)>("sync_file_range");
    return real(fd, offset, count, flags);
}

// Tells what a write put into a regular file, and where.
static void TellWritten(const char* name, int fd, off_t offset, ssize_t written)
{
    // Writes are told after they are made, with the count really written: 100 of 4096 bytes is
    // told as 100. Without a list nothing is told, not even to onCall.
    if (Faults().calls == nullptr || written <= 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    Call call = On(name, fd);
    call.offset = offset;
    call.count = written;
    Tell(std::move(call));
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
    static const auto real = Real<ssize_t(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t written = real(fd, data, count, offset);
    // Telling makes system calls that may change errno, and the caller must see the one its write
    // left.
    const int error = errno;
    TellWritten("pwrite", fd, offset, written);
    errno = error;
    return written;
}

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    static const auto real = Real<ssize_t(int, const void*, size_t)>("write");
    // Taken before the write, which moves the position. On a pipe lseek gives -1, but that is
    // never told, as only regular files are.
    const off_t at = Faults().calls != nullptr ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const ssize_t written = real(fd, data, count);
    const int error = errno;
    TellWritten("write", fd, at, written);
    errno = error;
    return written;
}

extern "C" int ftruncate(int fd, off_t length) noexcept
{
    if (Fails("ftruncate", fd))
        return Refuse(Faults().failsWith);
    static const auto real = Real<int(int, off_t)>("ftruncate");
    return real(fd, length);
}

extern "C" int close(int fd)
{
    struct stat st {};
    // The file's kind has to be learned while the descriptor is still open. The descriptor is
    // really closed even when an error is then returned, so a caller must not close it again.
    const bool regular = Faults().failing == "close" && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    static const auto real = Real<int(int)>("close");
    const int closed = real(fd);
    if (regular && closed == 0)
        return Refuse(Faults().failsWith);
    return closed;
}
