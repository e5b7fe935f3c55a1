#pragma once

namespace tavrel::test {

// What the calls the output's safe replacement rests on answer in this process, as on file
// systems that lack some of Linux's features. Linked into a test program, the calls it names
// pass through it. Set in a child process (a row's inChild), never undone there.
struct FileSystemFaults {
    bool noUnnamedFiles = false;  // open(O_TMPFILE) gives EOPNOTSUPP, as on vfat, exFAT, NFS
    bool noHardLinks = false;     // linkat gives EPERM, as on vfat and exFAT
    bool noRenameFlags = false;   // renameat2 with a flag gives EINVAL, as on NFS, older FUSE
    bool noOwners = false;        // fchown and fchmod give ENOSYS, as on some FUSE file systems
};

FileSystemFaults& Faults();

}  // namespace tavrel::test
