#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// The window's texts for a file's lengths, numbers in decimal:
// "File size: <bytes> bytes"
std::string FileSizeText(std::int64_t size);
// "Binary legth: <L>"
std::string BinaryLengthText(std::int64_t bitLength);
// "Compressed length: <T> (<P>%)"
std::string CompressedLengthText(std::int64_t tokenLength, std::int64_t saving);

}  // namespace tavrel
