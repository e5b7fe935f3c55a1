#include "files/replacement_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tavrel {

namespace {

[[noreturn]] void Fail(int error)
{
    throw std::system_error(error, std::generic_category());
}

bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

ReplacementFile::ReplacementFile(int folder, const std::string& name, mode_t mode, Kind kind)
    : folder_(folder), name_(name)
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
    if (hiddenName_ && !inPlace_)
        ::unlinkat(folder_, hiddenName_->c_str(), 0);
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
        std::string hidden = UnusedHiddenName();
        file_ = FileDescriptor(::openat(folder_, hidden.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
        if (file_.valid()) {
            // Only once it is ours: a signal must never remove a file of that name made by another.
            removeOnSignal_.emplace(folder_, hidden);
            hiddenName_ = std::move(hidden);
            return;
        }
        if (errno != EEXIST)
            Fail(errno);
    }
    Fail(EEXIST);
}

// Links the unnamed file in as `name`, through /proc where it is mounted, else directly (which
// takes a privilege). False where that name is taken.
bool ReplacementFile::LinkUnnamed(const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    int error = errno;
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        if (::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        error = errno;
    }
    if (error == EEXIST)
        return false;
    Fail(error);
}

void ReplacementFile::GiveHiddenName()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = UnusedHiddenName();
        if (LinkUnnamed(hidden)) {
            removeOnSignal_.emplace(folder_, hidden);
            hiddenName_ = std::move(hidden);
            return;
        }
    }
    Fail(EEXIST);
}

// Closing reports what a network file system could not write.
void ReplacementFile::Close()
{
    if (file_.valid() && ::close(file_.release()) != 0)
        Fail(errno);
}

bool ReplacementFile::PutInPlace(bool replace)
{
    if (!hiddenName_) {
        if (!replace) {
            // Under its name at once, and only where nothing is.
            if (!LinkUnnamed(name_))
                return false;
            try {
                Close();
            } catch (...) {
                ::unlinkat(folder_, name_.c_str(), 0);
                throw;
            }
            return true;
        }
        GiveHiddenName();
    }
    Close();
    if (replace) {
        if (::renameat(folder_, hiddenName_->c_str(), folder_, name_.c_str()) != 0)
            Fail(errno);
    } else {
        if (::linkat(folder_, hiddenName_->c_str(), folder_, name_.c_str(), 0) != 0) {
            if (errno == EEXIST)
                return false;
            Fail(errno);
        }
        ::unlinkat(folder_, hiddenName_->c_str(), 0);
    }
    inPlace_ = true;
    removeOnSignal_.reset();
    return true;
}

}  // namespace tavrel
