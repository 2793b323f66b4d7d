/*
 * Replaces the program's global operator new and delete with versions built on malloc and free, so
 * heap allocations can be counted per thread. Each new defined here ends in one of two helpers,
 * which raise a thread-local total while a thread-local flag is set. ScopedAllocationCounter sets
 * the flag, notes the total at its start and reports the difference, so counters can nest.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool isCounting = false;
thread_local std::size_t allocationCount = 0;

void* allocate (std::size_t size)
{
    if (isCounting)
        ++allocationCount;

    // malloc may return null for zero bytes, which would look like a failure and throw.
    if (size == 0)
        size = 1;

    if (auto* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (isCounting)
        ++allocationCount;

    auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 * 16 =
    // 32.
    auto rounded = (size + align - 1) / align * align;

    if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void* operator new (std::size_t size, std::align_val_t align) { return allocateAligned (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align) { return allocateAligned (size, align); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace orvix::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationCount),
      wasCounting (isCounting)
{
    isCounting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    // Restoring instead of clearing keeps an enclosing counter running.
    isCounting = wasCounting;
}

std::size_t ScopedAllocationCounter::count() const noexcept
{
    return allocationCount - startCount;
}
} // namespace orvix::test
