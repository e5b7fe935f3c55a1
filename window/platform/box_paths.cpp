/*
 * Converts a path box's text to a file path, and sets drive-style names that match no existing
 * file apart from other output paths.
 */
#include "platform/box_paths.h"

#include "platform/engine_text.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>

namespace tavrel {

namespace {

// Says whether the path starts with a drive letter, a colon and a backslash.
bool IsDrivePath(const std::string& path)
{
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\')
        return false;
    const char letter = static_cast<char>(path[0] | 0x20);
    return letter >= 'a' && letter <= 'z';
}

}  // namespace

std::string BoxPath(const QString& text)
{
    std::string path = EngineText(text);
    struct stat st {};
    // An existing directory named ~ wins; otherwise ~/a.txt becomes the home path plus /a.txt.
    if (path.rfind("~/", 0) != 0 || (::stat("~", &st) == 0 && S_ISDIR(st.st_mode)))
        return path;
    return EngineText(QDir::homePath()) + path.substr(1);
}

FileEnd OutputOfBox(const QString& text)
{
    std::string path = BoxPath(text);
    struct stat st {};
    // lstat counts a dangling link as existing; it would cut the name at an embedded NUL.
    if (IsDrivePath(path) && path.find('\0') == std::string::npos && ::lstat(path.c_str(), &st) != 0 &&
        errno == ENOENT) {
        const int reason = path.size() == 3 ? EISDIR : ENOENT;
        return FileEnd::NamingNothing(std::move(path), reason);
    }
    return FileEnd::Path(std::move(path));
}

}  // namespace tavrel
