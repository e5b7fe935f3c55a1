#pragma once

#include "files/file_descriptor.h"

#include <string>
#include <sys/stat.h>

namespace tavrel {

// Holds where a path leads, found one name at a time as the kernel finds it, symbolic links
// included, with one rule the kernel applies only under fs.protected_symlinks=1, applied here
// whatever that says: in a sticky folder that others may write to, a link is followed only when it
// belongs to the one following it (the effective user) or to the folder's owner.
struct PathEnd {
    int error = 0;          // is the errno the path fails with, 0 where it leads somewhere
    FileDescriptor folder;  // is the folder of the last name (O_PATH)
    std::string name;       // is the last name in it, never a link but one that could not be followed
    bool exists = false;
    struct stat status {};  // is that of what the name holds, when it exists
    // A link in /proc (/dev/stdout, /proc/self/fd/N, a shell's >(...)) that leads to what has
    // no name of its own to find, a pipe or a socket, ends there with its status. A pipe, FIFO
    // or terminal is opened through the link (O_PATH) as `stream`.
    FileDescriptor stream;
    // A link in the process's own descriptor folder (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
    // that names one of its open descriptors ends there, whatever it leads to: that descriptor.
    int ownDescriptor = -1;
};

// Returns where the path leads, or the errno it fails with: EACCES for a link the rule refuses,
// EISDIR where the path can only name a folder, ELOOP after 40 links, EINVAL for a path that
// holds a NUL.
PathEnd WalkPath(const std::string& path);

// These find and open what a path names as stat and open do, links followed, and also where the
// path is longer than the kernel takes at once (PATH_MAX): it is walked then, as above.
// Returns 0 or the errno.
int StatPath(const std::string& path, struct stat& status);
// Returns the file open with `flags`, or no descriptor with errno set.
FileDescriptor OpenPath(const std::string& path, int flags);

}  // namespace tavrel
