#include "files/output_file.h"

#include "files/file_errors.h"
#include "files/output_target.h"
#include "platform_error.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any new file
constexpr mode_t kPrivateMode = 0600;  // until it takes on the old file's

// A reader that went away or a file-size limit then fails the write, which the command
// reports, instead of ending the process.
void IgnoreWriteSignals()
{
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

FileIdentity FolderIdentity(int folder)
{
    struct stat st {};
    return ::fstat(folder, &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

}  // namespace

OutputFile::OutputFile(const std::string& path, std::int64_t length, const std::optional<FileIdentity>& input)
    : path_(path), input_(input), length_(length)
{
    IgnoreWriteSignals();
    OutputTarget target = ExamineOutput(path, input);
    old_ = std::move(target.file);
    if (target.kind == OutputTarget::Kind::Stream) {
        fd_ = old_.get();
        return;
    }
    folder_ = std::move(target.folder);
    name_ = target.name;
    oldStatus_ = target.old;
    replacing_ = target.kind == OutputTarget::Kind::ExistingFile;
    try {
        replacement_.emplace(folder_.get(), target.name, replacing_ ? kPrivateMode : kNewFileMode);
    } catch (const std::system_error& e) {
        throw CannotCreateFile(path, ReasonText(e.code().value()));
    }
    fd_ = replacement_->fd();
    if (length != kUnknownLength)
        Reserve(length);
}

OutputFile::OutputFile(StandardOutputTag)
    : path_("-"), old_(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))
{
    IgnoreWriteSignals();
    if (!old_.valid())
        throw PlatformError(kStreamWriteError);
    fd_ = old_.get();
}

// All of the text's room is taken before a byte is written, so that a disk too full for it
// fails here; a file system that can't reserve shows it in the writes instead.
void OutputFile::Reserve(std::int64_t length)
{
    if (length == 0 || ::fallocate(fd_, 0, 0, length) == 0)
        return;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        throw PlatformError(kStreamWriteError);
}

void OutputFile::Write(const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw PlatformError(kStreamWriteError);
        data += written;
        count -= static_cast<std::size_t>(written);
        written_ += written;
    }
}

void OutputFile::WriteAt(std::int64_t offset, const char* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::pwrite(fd_, data, count, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw PlatformError(kStreamWriteError);
        data += written;
        count -= static_cast<std::size_t>(written);
        offset += written;
        written_ += written;
    }
}

void OutputFile::Commit()
{
    if (!replacement_) {
        if (::close(old_.release()) != 0)
            throw PlatformError(kStreamWriteError);
        return;
    }
    if (length_ != kUnknownLength && written_ != length_)
        throw PlatformError(kStreamWriteError);
    try {
        if (replacing_)
            KeepOldFilesAccess();
        if (!replacement_->PutInPlace(replacing_)) {
            TakeOverAppearedFile();
            replacement_->PutInPlace(true);
        }
    } catch (const std::system_error& e) {
        throw CannotCreateFile(path_, ReasonText(e.code().value()));
    }
}

// Another program created a file under the name since it was examined: it is checked as any
// existing output is, and replaced as that would be.
void OutputFile::TakeOverAppearedFile()
{
    OutputTarget appeared = ExamineOutput(path_, input_);
    if (appeared.kind != OutputTarget::Kind::ExistingFile || appeared.name != name_ ||
        FolderIdentity(appeared.folder.get()) != FolderIdentity(folder_.get()))
        throw CannotCreateFile(path_, ReasonText(EEXIST));
    old_ = std::move(appeared.file);
    oldStatus_ = appeared.old;
    KeepOldFilesAccess();
}

// The new file takes on the old one's permissions, and its owner and group where the process
// may set them: root may, others may set a group they belong to. Refusals are expected then.
void OutputFile::KeepOldFilesAccess()
{
    const int fd = replacement_->fd();
    bool ownerKept = ::fchown(fd, oldStatus_.st_uid, oldStatus_.st_gid) == 0;
    if (!ownerKept) {
        if (errno != EPERM)
            throw std::system_error(errno, std::generic_category());
        if (::fchown(fd, static_cast<uid_t>(-1), oldStatus_.st_gid) != 0 && errno != EPERM)
            throw std::system_error(errno, std::generic_category());
    }
    mode_t mode = oldStatus_.st_mode & 07777;
    if (!ownerKept)
        mode &= ~(S_ISUID | S_ISGID);
    if (::fchmod(fd, mode) != 0)
        throw std::system_error(errno, std::generic_category());
}

OutputFile OpenOutput(CommandView& view, std::int64_t length, const std::optional<FileIdentity>& input)
{
    if (view.WritesToStandardOutput())
        return OutputFile(OutputFile::StandardOutputTag{});
    return OutputFile(view.OutputPath(), length, input);
}

}  // namespace tavrel
