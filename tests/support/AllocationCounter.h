#pragma once

// Replaces the global allocation functions of the test program that includes this header, so a
// test can count the allocations made inside a region. Include it in exactly one source file of
// a test program: the replacements are definitions, and every form of new and delete must be
// replaced together, or memory from one allocator reaches the other's free.

#include <new>

#include "support/AllocationCount.h"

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
