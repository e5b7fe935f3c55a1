#pragma once

#include <sys/stat.h>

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

}  // namespace tavrel
