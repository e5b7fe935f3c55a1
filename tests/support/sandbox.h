#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace tavrel::test {

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Returns the same bytes on every run.
inline std::string RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

// Returns the names in a folder, without its subfolders' contents.
inline std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Holds one entry of a folder tree as found on disk: its type and its bytes (a file's content, a
// link's target).
struct DiskEntry {
    std::filesystem::file_type type;
    std::string bytes;
    bool operator==(const DiskEntry&) const = default;
};
using DiskState = std::map<std::string, DiskEntry>;  // is keyed by path relative to the tree's root

inline DiskState ReadTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    DiskState state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        DiskEntry found{entry.symlink_status().type(), {}};
        if (found.type == fs::file_type::regular)
            found.bytes = ReadBytes(entry.path());
        else if (found.type == fs::file_type::symlink)
            found.bytes = fs::read_symlink(entry.path()).string();
        state[entry.path().lexically_relative(root).string()] = std::move(found);
    }
    return state;
}

// A Sandbox is a fresh folder, open to every user, that is the current folder while it exists.
// Small file systems mounted in it belong to this process's own mount namespace, so they vanish
// with the process whatever happens.
class Sandbox {
public:
    Sandbox()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temp folder");
        root_ = pattern;
        std::filesystem::permissions(root_, std::filesystem::perms::all & ~std::filesystem::perms::others_write &
                                                ~std::filesystem::perms::group_write);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    ~Sandbox()
    {
        std::filesystem::current_path(previous_);
        for (const auto& mounted : mounts_)
            ::umount2(mounted.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        for (const auto& image : images_)
            std::filesystem::remove(image, ignored);
        for (const auto& folder : besides_)
            std::filesystem::remove_all(folder, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string operator/(const std::string& name) const { return (root_ / name).string(); }
    const std::filesystem::path& root() const { return root_; }

    std::string File(const std::string& name, const std::string& bytes) const
    {
        WriteBytes(root_ / name, bytes);
        return *this / name;
    }

    // Mounts a tmpfs of `bytes` at folder `name`; returns false when this machine does not let us.
    bool MountSmallDisk(const std::string& name, std::size_t bytes)
    {
        if (!OwnMountNamespace())
            return false;
        const auto folder = root_ / name;
        std::filesystem::create_directory(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tavrel-small", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        mounts_.push_back(folder);
        return true;
    }

    // Mounts a tmpfs of `bytes` beside the folder tree, for files too large to compare.
    std::optional<std::filesystem::path> MountSmallDiskBeside(const std::string& name, std::size_t bytes)
    {
        const std::filesystem::path folder = root_.string() + "-" + name;
        std::filesystem::create_directory(folder);
        besides_.push_back(folder);
        if (!OwnMountNamespace())
            return std::nullopt;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tavrel-small", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::nullopt;
        mounts_.push_back(folder);
        return folder;
    }

    // Mounts an ext4 file system of `bytes` at folder `name`, from an image kept beside the folder
    // tree. Unlike tmpfs it keeps blocks of its own (a reserve, its metadata) that no free-space
    // figure tells exactly. Returns false when this machine does not let us.
    bool MountExt4Disk(const std::string& name, std::size_t bytes)
    {
        if (!MountImage(name, bytes, "ext4", "mkfs.ext4 -q -F", "loop"))
            return false;
        std::filesystem::permissions(root_ / name, std::filesystem::perms::all);
        return true;
    }

    // Mounts a vfat file system of `bytes` at folder `name`, open to all, from an image kept beside
    // the folder tree; it has no unnamed files, no hard links and no owners. Returns false when
    // this machine does not let us.
    bool MountVfatDisk(const std::string& name, std::size_t bytes)
    {
        return MountImage(name, bytes, "vfat", "mkfs.vfat", "loop,umask=000");
    }

    // Mounts a FAT file system of `bytes` through FUSE (fusefat) at folder `name`, from an image
    // kept beside the folder tree: libfuse keeps a removed name that is still open as a hidden
    // .fuse_hiddenNNNN file. Returns false when this machine does not let us (no /dev/fuse, no
    // fusefat).
    bool MountFuseFatDisk(const std::string& name, std::size_t bytes)
    {
        return MountImage(name, bytes, "fusefat", "mkfs.vfat", "", "fusefat -o rw+");
    }

private:
    // Makes an image of `bytes` with `make` and mounts it at folder `name` with `options`, or with
    // the command `mounter` where one is given.
    bool MountImage(const std::string& name, std::size_t bytes, const std::string& type, const std::string& make,
                    const std::string& options, const std::string& mounter = "")
    {
        if (!OwnMountNamespace())
            return false;
        const std::string image = root_.string() + "-" + name + "." + type;
        images_.push_back(image);
        WriteBytes(image, "");
        std::filesystem::resize_file(image, bytes);
        const auto folder = root_ / name;
        std::filesystem::create_directory(folder);
        const std::string made = make + " '" + image + "' >/dev/null 2>&1";
        const std::string mounted = (mounter.empty() ? "mount -o " + options : mounter) + " '" + image + "' '" +
                                    folder.string() + "' >/dev/null 2>&1";
        if (std::system(made.c_str()) != 0 || std::system(mounted.c_str()) != 0)
            return false;
        mounts_.push_back(folder);
        return true;
    }

    static bool OwnMountNamespace()
    {
        static const bool own =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return own;
    }

    std::filesystem::path root_;
    std::filesystem::path previous_;
    std::vector<std::filesystem::path> mounts_;
    std::vector<std::string> images_;
    std::vector<std::filesystem::path> besides_;
};

}  // namespace tavrel::test
