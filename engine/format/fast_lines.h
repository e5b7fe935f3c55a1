#pragma once

#include "cpu/cpu_path.h"

#include <cstdint>

namespace tavrel {

// Holds where a decoder is in a token text: the line it reads and the group it is in.
struct DecodeState {
    std::int64_t line = 1;  // is counted from 1
    int digits = 0;         // counts the current group's digits, 8 when its space is due
    unsigned value = 0;     // holds its digits so far
    char last = 0;          // is the letter of its last run
};

// Reads the lines of `text` from p, a line start, up to end, in bulk, on the vector path
// given, as far as they are plainly right; adds the bytes they complete at out, which `start`
// was at when the piece began, and brings `state` along. Returns the start of the first line
// not taken, which is p itself on the plain path and where the fast one finds nothing to do;
// the caller's line reader takes or refuses it.
const char* FastLines(CpuPath path, DecodeState& state, const char* text, const char* p, const char* end,
                      std::uint8_t* start, std::uint8_t*& out);

}  // namespace tavrel
