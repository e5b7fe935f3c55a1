/*
 * Makes a uniquely named temporary folder for a run and deletes it with its content, both leaving
 * the reason for a failure in errno.
 */
#include "run_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tavrel::run_guard {

std::optional<std::string> MakeRunFolder()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = tmpdir && *tmpdir ? tmpdir : "/tmp";
    pattern += "/tavrel-run.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(path.data()))
        return std::nullopt;
    return std::string(path.data());
}

bool RemoveRunFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    errno = error.value();
    return !error;
}

}  // namespace tavrel::run_guard
