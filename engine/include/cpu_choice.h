#pragma once

#include <string>

namespace tavrel {

// Returns why the environment's TAVREL_CPU can't be followed, for the program to refuse to
// start with: a value that names no copy of the hot loops (plain, avx2, avx512), or one this
// CPU can't run. The text is empty where it is unset or can be followed.
std::string CpuPathRefusal();

}  // namespace tavrel
