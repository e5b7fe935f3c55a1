#pragma once

#include <cstdint>

namespace tavrel {

// Throws "Out of memory" when the system cannot give `bytes` more without swapping or killing
// processes. Checked before a large allocation, which Linux would otherwise grant and then
// fail to back.
void EnsureMemoryAvailable(std::int64_t bytes);

}  // namespace tavrel
