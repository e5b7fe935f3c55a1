/*
 * Lists the paths the CPU can run, from narrow to wide, and picks the one to use by default from
 * that list and the environment's wish.
 */
#include "cpu/cpu_path.h"

#include <algorithm>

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
    // HasAvx2 has to come first: it runs __builtin_cpu_init before the features are asked for.
    return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

}  // namespace

CpuPath ActiveCpuPath()
{
    static const CpuPath path = [] {
        const std::optional<CpuPath> wanted = WantedCpuPath();
        // A wish that is unknown or can't run falls back to the widest path; the list always holds
        // Plain, so back() is valid.
        return wanted && CanRun(*wanted) ? *wanted : AvailableCpuPaths().back();
    }();
    return path;
}

bool CanRun(CpuPath path)
{
    const std::vector<CpuPath> paths = AvailableCpuPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

std::vector<CpuPath> AvailableCpuPaths()
{
    if (HasAvx512())
        return {CpuPath::Plain, CpuPath::Avx2, CpuPath::Avx512};
    if (HasAvx2())
        return {CpuPath::Plain, CpuPath::Avx2};
    return {CpuPath::Plain};
}

}  // namespace tavrel
