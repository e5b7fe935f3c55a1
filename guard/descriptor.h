/*
 * Closes a file descriptor when its owner is destroyed; a move hands it on and -1 stands for none.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace tavrel::run_guard {

// Is the sole owner of an open file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The descriptor held before goes to other and is closed when other is destroyed, not here; a
    // self-move changes nothing.
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace tavrel::run_guard
