#include "file_system.h"
#include "files/path_walk.h"
#include "files/paths.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace tavrel {

bool IsDrivePath(const std::string& path)
{
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return false;
    const char letter = static_cast<char>(path[0] | 0x20);
    return letter >= 'a' && letter <= 'z';
}

int FileLookupError(const std::string& path)
{
    if (path.empty() || IsDrivePath(path))
        return ENOENT;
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
    if (IsDrivePath(path))
        return path;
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
    if (throughLast.empty())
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
