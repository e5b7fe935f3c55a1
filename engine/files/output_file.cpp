#include "files/output_file.h"

#include "files/file_errors.h"
#include "files/output_target.h"
#include "platform_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask is taken off, as for any new file
constexpr mode_t kPrivateMode = 0600;  // the file keeps it until it takes on the old file's

FileIdentity FolderIdentity(int folder)
{
    struct stat st {};
    return ::fstat(folder, &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

// Recognises what a file system that keeps no owners or modes (vfat, exFAT, many FUSE ones) says.
bool CannotKeep(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

bool Unsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::int64_t length, const std::optional<FileIdentity>& input,
                       Sync sync)
    : path_(NamedInErrors(path)), input_(input), length_(length)
{
    OutputTarget target = ExamineOutput(path_, input);
    old_ = std::move(target.file);
    if (target.kind == OutputTarget::Kind::Stream) {
        fd_ = old_.get();
        return;
    }
    sync_ = sync == Sync::Yes;
    folder_ = std::move(target.folder);
    name_ = target.name;
    oldStatus_ = target.old;
    replacing_ = target.kind == OutputTarget::Kind::ExistingFile;
    try {
        replacement_.emplace(path_, folder_.get(), target.name, replacing_ ? kPrivateMode : kNewFileMode);
    } catch (const PlatformError& refused) {
        const int refusal = refused.error();
        if (!replacing_ || (refusal != EACCES && refusal != EPERM) || length == kUnknownLength)
            throw;
        ReserveInPlace(refusal);
        return;
    }
    fd_ = replacement_->fd();
    if (length != kUnknownLength)
        Reserve(length);
}

OutputFile::OutputFile(StandardOutputTag, const std::optional<FileIdentity>& input)
    : path_{"-", "/dev/stdout"}, old_(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))
{
    if (!old_.valid())
        throw WriteError(errno);
    struct stat status {};
    if (::fstat(old_.get(), &status) != 0)
        throw WriteError(errno);
    // Standard output that is the input (1<>in, >>in) would overwrite or grow it as it is read.
    if (IsTheInput(status, input))
        throw OutputIsInput(path_);
    fd_ = old_.get();
}

// All of the text's room is taken before a byte is written, so that a disk too full for it
// fails here. Where the file system can't reserve (vfat through FUSE, some network ones), its
// free room is checked instead: that fails at once on a disk already too full, though a disk
// that others fill meanwhile is only found in the writes. A file system that tells no size at
// all (0 blocks, libfuse's default) leaves it to the writes too.
void OutputFile::Reserve(std::int64_t length)
{
    if (length == 0 || ::fallocate(fd_, 0, 0, length) == 0)
        return;
    if (!Unsupported(errno))
        throw WriteError(errno);
    struct statvfs room {};
    const auto bytes = static_cast<std::uint64_t>(length);
    if (::fstatvfs(fd_, &room) == 0 && room.f_frsize > 0 && room.f_blocks > 0 && (bytes + room.f_frsize - 1) / room.f_frsize > room.f_bavail)
        throw WriteError(ENOSPC);
}

// The old file is to be written over: its room, beyond what it holds, is taken without changing
// it, and a file-size limit checked, so that no byte changes unless the whole text fits. Where
// room can't be reserved the file keeps the folder's refusal.
void OutputFile::ReserveInPlace(int refusal)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<std::uint64_t>(length_) > limit.rlim_cur)
        throw WriteError(EFBIG);
    if (length_ > 0 && ::fallocate(old_.get(), FALLOC_FL_KEEP_SIZE, 0, length_) != 0) {
        if (Unsupported(errno))
            throw CannotCreate(path_, refusal);
        throw WriteError(errno);
    }
    // The file is cut to the new length now, so that a refusal leaves the old text whole.
    if (::ftruncate(old_.get(), length_) != 0)
        throw WriteError(errno);
    inPlace_ = true;
    fd_ = old_.get();
}

void OutputFile::Write(const char* data, std::size_t count)
{
    WriteAll(data, count, std::nullopt);
}

void OutputFile::WriteAt(std::int64_t offset, const char* data, std::size_t count)
{
    WriteAll(data, count, offset);
}

void OutputFile::WriteAll(const char* data, std::size_t count, std::optional<std::int64_t> offset)
{
    while (count > 0) {
        const ssize_t written = offset ? ::pwrite(fd_, data, count, *offset) : ::write(fd_, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw WriteError(errno);
        if (written == 0)
            throw WriteError();
        data += written;
        count -= static_cast<std::size_t>(written);
        if (offset)
            *offset += written;
        written_ += written;
    }
}

WriteBehind OutputFile::Behind(std::int64_t start) const
{
    return WriteBehind(sync_ ? fd_ : -1, start);
}

void OutputFile::Commit(const std::function<void()>& beforeNaming)
{
    if (length_ != kUnknownLength && written_ != length_ && (replacement_ || inPlace_))
        throw WriteError();
    if (!replacement_) {
        if (inPlace_)
            SyncData();
        if (::close(old_.release()) != 0)
            throw WriteError(errno);
        return;
    }
    if (replacing_)
        KeepOldFilesAccess();
    replacement_->ReportWriteErrors();
    SyncData();
    if (beforeNaming)
        beforeNaming();
    LetGoOfOldFile();
    if (!replacement_->PutInPlace(replacing_)) {
        TakeOverAppearedFile();
        LetGoOfOldFile();
        replacement_->PutInPlace(true);
    }
    SyncFolder();
}

// The lock has kept other writers off until now; the old file is closed before the new one takes
// its name, so that no file system has to keep it on as a hidden file (libfuse's .fuse_hidden)
// until the last close, which a power cut after "Done" would leave on disk. Nothing was written
// through it, so its close has nothing to report.
void OutputFile::LetGoOfOldFile()
{
    old_ = FileDescriptor();
}

// The text reaches the disk before it gets its name, so that the name never leads to less.
void OutputFile::SyncData() const
{
    if (sync_ && ::fdatasync(fd_) != 0)
        throw WriteError(errno);
}

// The new name reaches the disk. A folder the process may not read can't be opened to be
// synced; the file system then keeps the name as it keeps any other.
void OutputFile::SyncFolder() const
{
    if (!sync_)
        return;
    const FileDescriptor folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        if (errno == EACCES)
            return;
        throw WriteError(errno);
    }
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        throw WriteError(errno);
}

// Another program created a file under the name since it was examined: it is checked as any
// existing output is, and replaced as that would be.
void OutputFile::TakeOverAppearedFile()
{
    OutputTarget appeared = ExamineOutput(path_, input_);
    if (appeared.kind != OutputTarget::Kind::ExistingFile || appeared.name != name_ ||
        FolderIdentity(appeared.folder.get()) != FolderIdentity(folder_.get()))
        throw CannotCreate(path_, EEXIST);
    old_ = std::move(appeared.file);
    oldStatus_ = appeared.old;
    KeepOldFilesAccess();
}

// The new file takes on the old one's permissions, and its owner and group where the process
// may set them: root may, others may set a group they belong to. Refusals are expected then,
// and from file systems that keep no owners or modes.
void OutputFile::KeepOldFilesAccess()
{
    const int fd = replacement_->fd();
    const bool ownerKept = ::fchown(fd, oldStatus_.st_uid, oldStatus_.st_gid) == 0;
    if (!ownerKept) {
        if (!CannotKeep(errno))
            throw CannotCreate(path_, errno);
        if (::fchown(fd, static_cast<uid_t>(-1), oldStatus_.st_gid) != 0 && !CannotKeep(errno))
            throw CannotCreate(path_, errno);
    }
    mode_t mode = oldStatus_.st_mode & 07777;
    if (!ownerKept)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(fd, mode) != 0 && !CannotKeep(errno))
        throw CannotCreate(path_, errno);
}

}  // namespace tavrel
