#include "files/path_walk.h"

#include "files/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace tavrel {

namespace {

constexpr int kMostLinks = 40;  // as the kernel has it

// Ends the walk, from however deep in it, with the errno it fails with.
struct WalkFailed {
    int error;
};

[[noreturn]] void Fail(int error)
{
    throw WalkFailed{error};
}

// Pushes the names of a path in order; a path ending in "/" ends in ".", so that it names a
// folder.
void PushNames(const std::string& path, std::deque<std::string>& names)
{
    std::deque<std::string> own;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at)
            own.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    if (path.empty() || path.back() == '/')
        own.push_back(".");
    names.insert(names.begin(), own.begin(), own.end());
}

FileDescriptor OpenFolder(int at, const char* name)
{
    FileDescriptor folder(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        Fail(errno);
    return folder;
}

void CheckMayFollow(int folder, const struct stat& link)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0)
        Fail(errno);
    const bool othersMayRename = (st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (othersMayRename && link.st_uid != ::geteuid() && link.st_uid != st.st_uid)
        Fail(EACCES);
}

bool InProc(int folder)
{
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Says whether `folder` is this process's own descriptor folder, /proc/self/fd.
bool OwnDescriptorFolder(int folder)
{
    struct stat own {};
    struct stat st {};
    return ::stat("/proc/self/fd", &own) == 0 && ::fstat(folder, &st) == 0 && own.st_dev == st.st_dev &&
           own.st_ino == st.st_ino;
}

// Returns the open descriptor that `name` in the own descriptor folder stands for; -1 for none.
int OwnDescriptor(int folder, const std::string& name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
        !OwnDescriptorFolder(folder))
        return -1;
    const int fd = std::stoi(name);
    return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

std::string LinkText(int folder, const std::string& name)
{
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, name.c_str(), text, sizeof text);
    if (length < 0)
        Fail(errno);
    if (static_cast<std::size_t>(length) == sizeof text)
        Fail(ENAMETOOLONG);
    return std::string(text, static_cast<std::size_t>(length));
}

PathEnd Walk(const std::string& path)
{
    if (path.empty())
        Fail(ENOENT);
    if (HoldsNul(path))
        Fail(EINVAL);
    std::deque<std::string> names;
    PushNames(path, names);
    PathEnd end;
    end.folder = OpenFolder(AT_FDCWD, path.front() == '/' ? "/" : ".");
    int links = 0;
    bool inLastLink = false;  // the names left are those of a last link's target
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        if (name == "." || name == "..") {
            if (last)
                Fail(EISDIR);
            if (name == "..")
                end.folder = OpenFolder(end.folder.get(), "..");
            continue;
        }
        struct stat st {};
        if (::fstatat(end.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // "missing/" can only be a folder, as the kernel says.
            if (errno == ENOENT && names.size() == 1 && names.front() == ".")
                Fail(EISDIR);
            // A dangling link would create a file wherever its owner chose.
            if (errno != ENOENT || !last || inLastLink)
                Fail(errno);
            end.name = name;
            return end;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMostLinks)
                Fail(ELOOP);
            CheckMayFollow(end.folder.get(), st);
            if (last && InProc(end.folder.get())) {
                // It is written through, as its holder expects: replacing what it leads to
                // would take the file away from under whoever else writes it.
                if (const int own = OwnDescriptor(end.folder.get(), name); own >= 0) {
                    end.name = name;
                    end.exists = true;
                    end.ownDescriptor = own;
                    if (::fstat(own, &end.status) != 0)
                        Fail(errno);
                    return end;
                }
                FileDescriptor target(::openat(end.folder.get(), name.c_str(), O_PATH | O_CLOEXEC));
                struct stat targetStatus {};
                // A file or folder has a name to go on with; a pipe or a socket has none.
                if (target.valid() && ::fstat(target.get(), &targetStatus) == 0 && !S_ISREG(targetStatus.st_mode) &&
                    !S_ISDIR(targetStatus.st_mode)) {
                    end.name = name;
                    end.exists = true;
                    end.status = targetStatus;
                    if (S_ISFIFO(targetStatus.st_mode) || S_ISCHR(targetStatus.st_mode))
                        end.stream = std::move(target);
                    return end;
                }
            }
            inLastLink = inLastLink || last;
            const std::string text = LinkText(end.folder.get(), name);
            if (!text.empty() && text.front() == '/')
                end.folder = OpenFolder(AT_FDCWD, "/");
            PushNames(text, names);
            continue;
        }
        if (!last) {
            if (!S_ISDIR(st.st_mode))
                Fail(ENOTDIR);
            end.folder = OpenFolder(end.folder.get(), name.c_str());
            continue;
        }
        end.name = name;
        end.exists = true;
        end.status = st;
        return end;
    }
    Fail(EISDIR);
}

}  // namespace

PathEnd WalkPath(const std::string& path)
{
    try {
        return Walk(path);
    } catch (const WalkFailed& failed) {
        PathEnd end;
        end.error = failed.error;
        return end;
    }
}

int StatPath(const std::string& path, struct stat& status)
{
    if (::stat(path.c_str(), &status) == 0)
        return 0;
    if (errno != ENAMETOOLONG)
        return errno;
    const PathEnd end = WalkPath(path);
    if (end.error != 0)
        return end.error;
    if (!end.exists)
        return ENOENT;
    status = end.status;
    return 0;
}

FileDescriptor OpenPath(const std::string& path, int flags)
{
    FileDescriptor file(::open(path.c_str(), flags));
    if (file.valid() || errno != ENAMETOOLONG)
        return file;
    const PathEnd end = WalkPath(path);
    int error = end.error != 0 ? end.error : ENOENT;
    if (end.error == 0 && end.exists) {
        file = FileDescriptor(::openat(end.folder.get(), end.name.c_str(), flags));
        error = errno;
    }
    errno = error;
    return file;
}

}  // namespace tavrel
