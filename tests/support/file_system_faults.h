#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavrel::test {

// Holds what the calls the output's safe replacement rests on answer in this process, as on file
// systems that lack some of Linux's features, or on a failing disk. Linked into a test program, the
// calls it names pass through it. It is set in a child process (a row's inChild) and never undone
// there.
struct FileSystemFaults {
    bool noUnnamedFiles = false;  // open(O_TMPFILE) gives EOPNOTSUPP, as on vfat, exFAT, NFS
    bool noHardLinks = false;     // linkat gives EPERM, as on vfat and exFAT
    bool noRenameFlags = false;   // renameat2 with a flag gives EINVAL, as on NFS, older FUSE
    bool noOwners = false;        // fchown and fchmod give ENOSYS, as on some FUSE file systems
    bool noSize = false;          // fstatvfs tells 0 blocks in all, none free, as libfuse's default
    // The call of this name fails with `failsWith`: linkat, renameat, renameat2, unlinkat,
    // fchown, fchmod, fallocate, fstatvfs, fdatasync, fsync, sync_file_range, ftruncate; close
    // only for a regular file, which it closes all the same, as a network file system reports a
    // failed write on closing.
    std::string failing{};
    int failsWith = 0;
    // A folder's fsync fails with EIO while the folder holds a file that libfuse keeps for a
    // removed name still open (.fuse_hiddenNNNN): a power cut after it would leave that on disk.
    bool hiddenFilesFailFolderSync = false;
    // Each call of those names but close, and open of an unnamed file, is told here: its name, and
    // for fsync whether it was given a folder ("fsync folder"); a rename over a file this process
    // holds open is told as "renameat over a file held open".
    std::vector<std::string>* calls = nullptr;
    // Runs at each of those calls, before it is made, with the name it is told by.
    std::function<void(const std::string& call)> onCall{};
};

FileSystemFaults& Faults();

}  // namespace tavrel::test
