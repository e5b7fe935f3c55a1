/*
 * Turns the value of TAVREL_CPU into a CPU path and words the complaint about a value that can't
 * be used. Both public functions read the environment anew at each call; only the refusal also
 * checks the CPU.
 */
#include "cpu_choice.h"

#include "cpu/cpu_path.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

namespace tavrel {

namespace {

// Named casts an index in this table to CpuPath, so the order must stay that of the enum.
constexpr std::string_view kNames[] = {"plain", "avx2", "avx512"};

// Returns what TAVREL_CPU says; empty where it is unset.
std::string_view WantedName()
{
    const char* wanted = std::getenv("TAVREL_CPU");
    // A string_view must not be built from a null pointer.
    return wanted == nullptr ? std::string_view() : wanted;
}

std::optional<CpuPath> Named(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (kNames[i] == name)
            return static_cast<CpuPath>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<CpuPath> WantedCpuPath()
{
    return Named(WantedName());
}

std::string CpuPathRefusal()
{
    const std::string_view name = WantedName();
    if (name.empty())
        return {};
    const std::optional<CpuPath> wanted = Named(name);
    if (!wanted)
        return "TAVREL_CPU=" + std::string(name) + " names no CPU path: plain, avx2 or avx512";
    if (!CanRun(*wanted))
        return "TAVREL_CPU=" + std::string(name) + ": this CPU can't run that path";
    return {};
}

}  // namespace tavrel
