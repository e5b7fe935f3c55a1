#pragma once

#include <cstdio>
#include <cstdlib>

// A failed check is a finding: say which and stop, so libFuzzer keeps the input.
#define REQUIRE(condition)                                                      \
    do {                                                                        \
        if (!(condition)) {                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition,       \
                         __FILE__, __LINE__);                                   \
            std::abort();                                                       \
        }                                                                       \
    } while (0)
