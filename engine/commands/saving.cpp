/*
 * Computes a whole percentage; from 100 up the divisor is truncated first, so 250 and 100 give 150
 * / 2 = 75.
 */
#include "commands/saving.h"

namespace tavrel {

std::int64_t Saving(std::int64_t bitLength, std::int64_t tokenLength)
{
    if (bitLength >= 100)
        return (bitLength - tokenLength) / (bitLength / 100);
    if (bitLength > 0)
        return 100 * (bitLength - tokenLength) / bitLength;
    return 0;
}

}  // namespace tavrel
