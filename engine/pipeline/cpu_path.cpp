/*
 * Picks which variant of the CPU-specific code runs, from what the processor supports and the
 * TAVREL_CPU variable. The variable can only lower the choice.
 */
#include "pipeline/cpu_path.h"

#include <cstdlib>
#include <string_view>

namespace tavrel {

namespace {

bool HasAvx2()
{
#if TAVREL_AVX2_COPIES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

bool HasAvx512()
{
#if TAVREL_AVX2_COPIES
    return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

}  // namespace

CpuPath ActiveCpuPath()
{
    // Chosen once, on the first call; later changes to the variable have no effect.
    static const CpuPath path = [] {
        const std::vector<CpuPath> paths = AvailableCpuPaths();
        const char* wanted = std::getenv("TAVREL_CPU");
        if (wanted != nullptr && std::string_view(wanted) == "plain")
            return CpuPath::Plain;
        // More than one path means AVX2 is there; without it the request falls through to plain.
        if (wanted != nullptr && std::string_view(wanted) == "avx2" && paths.size() > 1)
            return CpuPath::Avx2;
        return paths.back();
    }();
    return path;
}

// Lists the widest path last, which ActiveCpuPath relies on.
std::vector<CpuPath> AvailableCpuPaths()
{
    if (HasAvx512())
        return {CpuPath::Plain, CpuPath::Avx2, CpuPath::Avx512};
    if (HasAvx2())
        return {CpuPath::Plain, CpuPath::Avx2};
    return {CpuPath::Plain};
}

}  // namespace tavrel
