// Puts BYTES new bytes at PATH the way any program must to do it safely, and no more: an unnamed
// file (O_TMPFILE) in PATH's folder, its room reserved with fallocate, 1 MiB writes from one hot
// buffer, the first of them 4 KiB so that the rest fall off 1 MiB boundaries as a token text's
// blocks do, then linkat to give it its name. It is the honest floor that tavrel-cli compress is
// measured against in make bench (scripts/bench). PATH must not exist yet.
//
// --sync makes it durable: fdatasync before linkat, and fsync of the folder after it.
// --sync-behind does the same, and starts the write-back of each 16 MiB as it is written,
// waiting on the stretch four behind, so that the final fdatasync has little left.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kFirst = 4096;
constexpr std::uint64_t kStretch = std::uint64_t{16} << 20;
constexpr std::uint64_t kStretchesInFlight = 4;

int Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "tavrel-write-floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc == 4 ? argv[1] : "";
    if ((argc != 3 && argc != 4) || (argc == 4 && mode != "--sync" && mode != "--sync-behind")) {
        std::fprintf(stderr, "usage: tavrel-write-floor [--sync|--sync-behind] BYTES PATH\n");
        return 2;
    }
    const bool sync = !mode.empty();
    const bool behind = mode == "--sync-behind";
    const std::uint64_t total = std::strtoull(argv[argc - 2], nullptr, 10);
    const std::string path = argv[argc - 1];
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail("cannot create a file in", folder);
    if (total > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(total)) != 0 && errno != EOPNOTSUPP)
        return Fail("cannot reserve room for", path);
    const std::vector<char> block(kBlock, 'b');
    std::uint64_t next = kFirst;
    std::uint64_t written = 0;
    std::uint64_t sent = 0;
    std::uint64_t waited = 0;
    for (std::uint64_t left = total; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min(left, next));
        const ssize_t done = ::write(fd, block.data(), n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return Fail("cannot write", path);
        left -= static_cast<std::uint64_t>(done);
        written += static_cast<std::uint64_t>(done);
        next = kBlock;
        while (behind && written - sent >= kStretch) {
            if (::sync_file_range(fd, static_cast<off_t>(sent), kStretch, SYNC_FILE_RANGE_WRITE) != 0)
                return Fail("cannot write back", path);
            sent += kStretch;
            if (sent >= waited + kStretch * (kStretchesInFlight + 1)) {
                const std::uint64_t upTo = sent - kStretch * kStretchesInFlight;
                if (::sync_file_range(fd, static_cast<off_t>(waited), static_cast<off_t>(upTo - waited),
                                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                          SYNC_FILE_RANGE_WAIT_AFTER) != 0)
                    return Fail("cannot write back", path);
                waited = upTo;
            }
        }
    }
    if (sync && ::fdatasync(fd) != 0)
        return Fail("cannot sync", path);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Fail("cannot name", path);
    if (::close(fd) != 0)
        return Fail("cannot close", path);
    if (sync) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            return Fail("cannot sync the folder of", path);
        ::close(dir);
    }
    return 0;
}
