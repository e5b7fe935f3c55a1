#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace tavrel::test {

// FifoReader opens a FIFO for reading without waiting for a writer, and reads whatever reaches it
// on a thread of its own as it comes, so that a writer can never stall on it. Stop ends the
// reading once what was written is read, and returns how many bytes came.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Drain(); })
    {
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader()
    {
        Stop();
        ::close(fd_);
    }

    std::size_t Stop()
    {
        ended_ = true;
        if (thread_.joinable())
            thread_.join();
        return read_;
    }

private:
    void Drain()
    {
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd_, block, sizeof block);
            if (n > 0)
                read_ += static_cast<std::size_t>(n);
            else if (ended_)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int fd_;
    std::atomic<bool> ended_ = false;
    std::size_t read_ = 0;
    std::thread thread_;  // comes last: it reads the members above
};

}  // namespace tavrel::test
