#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavrel::test {

// Holds one call on the output's way to disk, with what it was given.
struct Call {
    std::string name;  // "fsync folder" for fsync given a folder; "Done" or the like for a test's own mark
    // Says which file or folder the call's descriptor is (for linkat and renameat*, the folder
    // the new name goes into), 0 and 0 where there is none.
    dev_t device = 0;
    ino_t inode = 0;
    // Holds sync_file_range's range and flags, renameat2's flags; and what pwrite and write wrote,
    // from where.
    std::int64_t offset = 0;
    std::int64_t count = 0;
    unsigned flags = 0;
    std::string from{};  // holds linkat's and renameat*'s old name, the name unlinkat removes
    std::string to{};    // and their new one

    bool Of(dev_t onDevice, ino_t isInode) const { return device == onDevice && inode == isInode; }
};

// Holds what the calls the output's safe replacement rests on answer in this process, as on file
// systems that lack some of Linux's features, or on a failing disk. Linked into a test program, the
// calls it names pass through it. It is set in a child process (a row's inChild) and never undone
// there, or by a test that undoes it before the next.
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
    // Each call of those names but close, open of an unnamed file, and each pwrite and write
    // that wrote to a regular file, is told here, from whichever thread makes it; a rename over
    // a file this process holds open is told as "renameat over a file held open", the removal of
    // one as "unlinkat of a file held open".
    std::vector<Call>* calls = nullptr;
    // Runs at each of those calls, before it is made, with the name it is told by.
    std::function<void(const std::string& call)> onCall{};
};

FileSystemFaults& Faults();

// Adds a test's own mark to the calls told, in their order.
void Mark(const std::string& name);

// Returns a call as one line of text, and back, to pass calls out of a child process.
std::string CallLine(const Call& call);
Call CallOfLine(const std::string& line);

}  // namespace tavrel::test
