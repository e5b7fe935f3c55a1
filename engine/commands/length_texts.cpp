#include "length_texts.h"

#include "int_to_str.h"

namespace tavrel {

std::string FileSizeText(std::int64_t size)
{
    return "File size: " + IntToStr(size) + " bytes";
}

std::string BinaryLengthText(std::int64_t bitLength)
{
    // "legth" is how the window has always spelled it; scripts and users match on it.
    return "Binary legth: " + IntToStr(bitLength);
}

std::string CompressedLengthText(std::int64_t tokenLength, std::int64_t saving)
{
    return "Compressed length: " + IntToStr(tokenLength) + " (" + IntToStr(saving) + "%)";
}

std::string RestoredSizeText(std::int64_t size)
{
    return "Restored size: " + IntToStr(size) + " bytes";
}

}  // namespace tavrel
