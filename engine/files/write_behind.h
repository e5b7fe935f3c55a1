#pragma once

#include <cstdint>

namespace tavrel {

// Makes one writer's output go to disk while the writer goes on: each finished stretch is sent
// to the disk at once, and the writer waits for the stretch a few behind it. So the output's
// dirty pages stay few whatever its size, and the final sync has little left to do. Clean pages
// stay cached, for whoever reads the output next.
class WriteBehind {
public:
    static constexpr std::int64_t kStretch = std::int64_t{16} << 20;
    static constexpr std::int64_t kStretchesInFlight = 4;

    // Follows a writer that writes `fd` in order from `start`; with fd -1 it does nothing.
    WriteBehind(int fd, std::int64_t start) : fd_(fd), sent_(start), waited_(start) {}

    // Everything up to `end` is written. Throws "Stream write error" for what the disk refused.
    void WrittenTo(std::int64_t end);

private:
    int fd_;
    std::int64_t sent_;    // everything up to here is sent to the disk
    std::int64_t waited_;  // everything up to here is on the disk
};

}  // namespace tavrel
