#pragma once

// The counters of AllocationCounter.h, which any source file of a test program may read and
// switch: the program's one file that includes AllocationCounter.h makes every allocation pass
// through them.

#include <cstdlib>

namespace AllocationCounter
{
// Counting is per thread: only the thread that measures counts its own allocations.
inline thread_local bool counting = false;
inline thread_local long allocations = 0;

inline void* Allocate(std::size_t size) noexcept
{
    if (counting)
        ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

// Out of line, so that the compiler does not see free() meet memory from operator new and
// warn of a mismatch that the replacements make sound.
[[gnu::noinline]] inline void Release(void* memory) noexcept
{
    std::free(memory);
}
} // namespace AllocationCounter
