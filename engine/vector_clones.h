#pragma once

// Compiles a hot loop for AVX2 as well as for the baseline; the loader picks the copy the CPU
// can run. Where that isn't available the baseline copy is the only one. Under ThreadSanitizer
// a program with such copies crashes at start-up, so it gets only the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define TAVREL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVREL_VECTOR_CLONES
#endif
