// Puts BYTES new bytes at PATH the way any program must to do it safely, and no more: an unnamed
// file (O_TMPFILE) in PATH's folder, its room reserved with fallocate, 1 MiB writes from one hot
// buffer, the first of them 4 KiB so that the rest fall off 1 MiB boundaries as a token text's
// blocks do, then linkat to give it its name. The honest floor that tavrel-cli compress is
// measured against in make bench (scripts/bench). PATH must not exist yet.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kFirst = 4096;

int Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "tavrel-write-floor: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavrel-write-floor BYTES PATH\n");
        return 2;
    }
    const std::uint64_t total = std::strtoull(argv[1], nullptr, 10);
    const std::string path = argv[2];
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail("cannot create a file in", folder);
    if (total > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(total)) != 0 && errno != EOPNOTSUPP)
        return Fail("cannot reserve room for", path);
    const std::vector<char> block(kBlock, 'b');
    std::uint64_t next = kFirst;
    for (std::uint64_t left = total; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min(left, next));
        const ssize_t written = ::write(fd, block.data(), n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Fail("cannot write", path);
        left -= static_cast<std::uint64_t>(written);
        next = kBlock;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Fail("cannot name", path);
    if (::close(fd) != 0)
        return Fail("cannot close", path);
    return 0;
}
