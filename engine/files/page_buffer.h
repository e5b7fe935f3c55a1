#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tavrel {

// Owns a buffer that starts on a page boundary, for the large reads and writes: the kernel
// copies into and out of it at full speed, where malloc's blocks, 16 bytes past a page, are
// copied at a third of that on some CPUs.
class PageBuffer {
public:
    static constexpr std::size_t kPage = 4096;

    explicit PageBuffer(std::size_t size)
        : bytes_(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kPage}))), size_(size)
    {
    }

    std::uint8_t* data() const { return bytes_.get(); }
    char* chars() const { return reinterpret_cast<char*>(bytes_.get()); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{kPage}); }
    };

    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_;
};

}  // namespace tavrel
