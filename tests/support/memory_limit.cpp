/*
 * Replaces the program's global operator new and delete with malloc and free, so that an
 * allocation above memory::limit fails while memory::limited is set. The throwing forms then throw
 * std::bad_alloc, and the nothrow forms return null.
 */
#include "memory_limit.h"

#include <cstdlib>
#include <new>

namespace memory {

bool limited = false;
size_t limit = 0;

namespace {

void* allocate(size_t size)
{
    if (limited && size > limit)
        return nullptr;
    // A size of 0 still gets a one-byte block, so each successful new returns a distinct, non-null
    // pointer.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

}  // namespace memory

void* operator new(size_t size)
{
    if (void* block = memory::allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    // Goes through the throwing plain form, so the array form fails in the same way.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return memory::allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return memory::allocate(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
