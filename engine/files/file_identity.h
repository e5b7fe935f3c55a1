#pragma once

#include <sys/stat.h>

#include <optional>

namespace tavrel {

// Holds what makes two names the same file: hard links and symbolic links to one file share it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// Says whether `st` is the status of the input, a regular file; never for a command without one.
inline bool IsTheInput(const struct stat& st, const std::optional<FileIdentity>& input)
{
    return input && S_ISREG(st.st_mode) && IdentityOf(st) == *input;
}

}  // namespace tavrel
