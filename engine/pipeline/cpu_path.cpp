#include "pipeline/cpu_path.h"

#include <cstdlib>
#include <string_view>

namespace tavrel {

CpuPath ActiveCpuPath()
{
    static const CpuPath path = [] {
        const char* wanted = std::getenv("TAVREL_CPU");
        if (wanted != nullptr && std::string_view(wanted) == "plain")
            return CpuPath::Plain;
#if TAVREL_AVX2_COPIES
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return CpuPath::Avx2;
#endif
        return CpuPath::Plain;
    }();
    return path;
}

}  // namespace tavrel
