#pragma once

// Replaces the global allocation functions of the test program that includes this header, so a
// test can count the allocations made inside a region. Include it in exactly one source file of
// a test program: the replacements are definitions, and every form of new and delete must be
// replaced together, or memory from one allocator reaches the other's free.

#include <cstdlib>
#include <new>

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

void* operator new(std::size_t size)
{
    if (void* memory = AllocationCounter::Allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* memory = AllocationCounter::Allocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocationCounter::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocationCounter::Allocate(size);
}
void operator delete(void* memory) noexcept
{
    AllocationCounter::Release(memory);
}
void operator delete[](void* memory) noexcept
{
    AllocationCounter::Release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    AllocationCounter::Release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    AllocationCounter::Release(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    AllocationCounter::Release(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    AllocationCounter::Release(memory);
}
