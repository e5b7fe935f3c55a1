#include "files/replacement_file.h"

#include "files/file_errors.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

namespace tavrel {

namespace {

bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Recognises what vfat, exFAT and many FUSE file systems say to a hard link.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

std::string OwnFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

ReplacementFile::ReplacementFile(const ErrorFile& output, int folder, const std::string& name, mode_t mode, Kind kind)
    : output_(output), folder_(folder), name_(name)
{
    if (kind == Kind::Unnamed) {
        file_ = FileDescriptor(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file_.valid())
            return;
        if (!NoUnnamedFiles(errno))
            Fail(errno);
    }
    CreateNamed(mode);
}

ReplacementFile::~ReplacementFile()
{
    if (!hiddenName_.empty())
        ::unlinkat(folder_, hiddenName_.c_str(), 0);
}

void ReplacementFile::Fail(int error) const
{
    throw CannotCreate(output_, error);
}

std::string ReplacementFile::UnusedHiddenName() const
{
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device source;
    std::string hidden(1, '.');
    hidden.append(name_, 0, 200).append(".tavrel-");
    for (int i = 0; i < 8; ++i)
        hidden += kDigits[source() % (sizeof kDigits - 1)];
    return hidden;
}

void ReplacementFile::CreateNamed(mode_t mode)
{
    kind_ = Kind::Named;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = UnusedHiddenName();
        const bool made = removeOnSignal_.Make(folder_, hidden, [&] {
            file_ = FileDescriptor(::openat(folder_, hidden.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
            return file_.valid();
        });
        if (made) {
            hiddenName_ = hidden;
            return;
        }
        if (errno != EEXIST)
            Fail(errno);
    }
    Fail(EEXIST);
}

void ReplacementFile::ReportWriteErrors()
{
    if (std::exchange(reported_, true))
        return;
    const int copy = ::fcntl(file_.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || ::close(copy) != 0)
        throw WriteError(errno);
}

// Links the unnamed file in as `name`, through /proc where it is mounted, else directly (which
// takes a privilege). Returns 0, or the errno: EEXIST where that name is taken.
int ReplacementFile::LinkUnnamed(const std::string& name)
{
    if (::linkat(AT_FDCWD, OwnFdPath(file_.get()).c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        return ::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
    return error;
}

void ReplacementFile::GiveHiddenName()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = UnusedHiddenName();
        int error = 0;
        const bool linked = removeOnSignal_.Make(folder_, hidden, [&] {
            error = LinkUnnamed(hidden);
            return error == 0;
        });
        if (linked) {
            hiddenName_ = hidden;
            return;
        }
        if (error != EEXIST)
            Fail(error);
    }
    Fail(EEXIST);
}

// The hidden name becomes the name, only where nothing is: in one step where the file system
// can refuse to replace, else by a second name that is then dropped, else (no hard links and
// no such refusal, as some FUSE file systems) by a rename right after finding the name free.
bool ReplacementFile::RenameHiddenWhereNothingIs()
{
    if (::renameat2(folder_, hiddenName_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        Fail(errno);
    if (::linkat(folder_, hiddenName_.c_str(), folder_, name_.c_str(), 0) == 0) {
        ::unlinkat(folder_, hiddenName_.c_str(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (!NoHardLinks(errno))
        Fail(errno);
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    if (errno != ENOENT)
        Fail(errno);
    if (::renameat(folder_, hiddenName_.c_str(), folder_, name_.c_str()) != 0)
        Fail(errno);
    return true;
}

// The file and the one under its name swap names in one step, and the old one, now under the
// hidden name, is removed. A rename over a file would have ext4 send the new one to the disk at
// once (its guard for programs that never sync), so that the next run to replace it waits for
// the disk while it drops it. Returns false, having done nothing, where the file system can't
// swap names or the name is free again. Where the old one can't be removed the two swap back.
bool ReplacementFile::ExchangeWithOld()
{
    if (::renameat2(folder_, hiddenName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == ENOENT)
            return false;
        Fail(errno);
    }
    if (::unlinkat(folder_, hiddenName_.c_str(), 0) != 0) {
        const int error = errno;
        ::renameat2(folder_, hiddenName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE);
        Fail(error);
    }
    return true;
}

bool ReplacementFile::PutInPlace(bool replace)
{
    ReportWriteErrors();
    if (hiddenName_.empty()) {
        // The file goes under its name at once where nothing is; else it gets a hidden name for
        // the rename, linked only now so that the instant a kill -9 would leave it is as short as
        // it can be.
        if (!replace) {
            const int error = LinkUnnamed(name_);
            if (error != 0 && error != EEXIST)
                Fail(error);
            return error == 0;
        }
        GiveHiddenName();
    }
    if (replace) {
        if (!ExchangeWithOld() && ::renameat(folder_, hiddenName_.c_str(), folder_, name_.c_str()) != 0)
            Fail(errno);
    } else if (!RenameHiddenWhereNothingIs()) {
        return false;
    }
    hiddenName_.clear();
    removeOnSignal_.Forget();
    return true;
}

}  // namespace tavrel
