#pragma once

#include <optional>
#include <vector>

// The hot loops have an AVX2 copy on x86-64, and the decoder's line reader an AVX-512 one too.
#if defined(__x86_64__) && defined(__GNUC__)
#define TAVREL_AVX2_COPIES 1
#else
#define TAVREL_AVX2_COPIES 0
#endif

namespace tavrel {

// Avx512 is Avx2 with the decoder's line reader on AVX-512 (BW).
enum class CpuPath { Plain, Avx2, Avx512 };

// Returns the copy of the hot loops that runs by default: the widest one the CPU has, unless
// the environment asks for another with TAVREL_CPU (see CpuPathRefusal). It is chosen once. The
// hot loops take the path as a parameter, so that one process can run every copy.
CpuPath ActiveCpuPath();

// Returns every path this CPU can run, from the plain one to the widest.
std::vector<CpuPath> AvailableCpuPaths();
bool CanRun(CpuPath path);

// Returns the path the environment's TAVREL_CPU names, whether or not this CPU can run it;
// none where it is unset or names none (see CpuPathRefusal).
std::optional<CpuPath> WantedCpuPath();

}  // namespace tavrel
