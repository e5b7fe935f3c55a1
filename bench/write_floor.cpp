// Writes BYTES bytes to PATH from one reused 1 MiB buffer: the least time any program needs
// to put that much output into that folder, which tavrel-bench is measured against.
// LEAD bytes (default 0) go first in a call of their own, so that the 1 MiB writes after them
// do not start on 1 MiB boundaries of the file, as the token text's blocks do not.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

int Fail(const char* what, const char* path)
{
    std::fprintf(stderr, "tavrel-write-floor: %s %s: %s\n", what, path, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: tavrel-write-floor BYTES PATH [LEAD]\n");
        return 2;
    }
    const std::uint64_t total = std::strtoull(argv[1], nullptr, 10);
    const char* path = argv[2];
    const std::uint64_t lead = argc == 4 ? std::min<std::uint64_t>(std::strtoull(argv[3], nullptr, 10), kBlock) : 0;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail("cannot create", path);
    const std::vector<char> block(kBlock, 'b');
    std::uint64_t next = lead > 0 ? lead : kBlock;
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
    if (::close(fd) != 0)
        return Fail("cannot close", path);
    return 0;
}
