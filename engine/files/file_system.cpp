#include "file_system.h"
#include "files/path_walk.h"
#include "files/paths.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace tavrel {

bool HoldsNul(const std::string& path)
{
    return path.find('\0') != std::string::npos;
}

int FileLookupError(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    if (HoldsNul(path))
        return EINVAL;
    struct stat st {};
    if (const int error = StatPath(path, st); error != 0)
        return error;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

bool FileExists(const std::string& path)
{
    return FileLookupError(path) == 0;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    // ".." after a symbolic link leaves the link's target, as the kernel goes, not the link's
    // folder: up to the last "..", the path is resolved as the kernel resolves it.
    std::filesystem::path throughLast;
    std::filesystem::path rest;
    for (const std::filesystem::path& part : absolute) {
        rest /= part;
        if (part == "..") {
            throughLast /= rest;
            rest.clear();
        }
    }
    // Resolving would look up only what comes before a NUL.
    if (throughLast.empty() || HoldsNul(path))
        return absolute.lexically_normal().string();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(throughLast, ec);
    if (ec)
        return absolute.lexically_normal().string();
    return (resolved / rest).lexically_normal().string();
}

std::int64_t GetFileSize(const std::string& fileName)
{
    if (!FileExists(fileName))
        return 0;
    struct stat st {};
    if (StatPath(fileName, st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

int OwnDescriptorNamed(const std::string& path)
{
    const PathEnd end = WalkPath(path);
    return end.error == 0 ? end.ownDescriptor : -1;
}

}  // namespace tavrel
