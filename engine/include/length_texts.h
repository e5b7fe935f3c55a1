#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// These return the window's texts for a file's lengths, with numbers in decimal; the window and
// the command line show them:
// "File size: <bytes> bytes"
std::string FileSizeText(std::int64_t size);
// "Binary legth: <L>"
std::string BinaryLengthText(std::int64_t bitLength);
// "Compressed length: <T> (<P>%)"
std::string CompressedLengthText(std::int64_t tokenLength, std::int64_t saving);
// "Restored size: <bytes> bytes"
std::string RestoredSizeText(std::int64_t size);

}  // namespace tavrel
