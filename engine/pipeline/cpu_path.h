#pragma once

#include <vector>

// The hot loops have an AVX2 copy on x86-64.
#if defined(__x86_64__) && defined(__GNUC__)
#define TAVREL_AVX2_COPIES 1
#else
#define TAVREL_AVX2_COPIES 0
#endif

namespace tavrel {

enum class CpuPath { Plain, Avx2 };

// The copy of the hot loops that runs by default: the AVX2 one where the CPU has it, unless the
// environment asks for the plain one with TAVREL_CPU=plain. Chosen once. The hot loops take the
// path as a parameter, so that one process can run both copies.
CpuPath ActiveCpuPath();

// Every path this CPU can run, the plain one first.
std::vector<CpuPath> AvailableCpuPaths();

}  // namespace tavrel
