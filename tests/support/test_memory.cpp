#include "test_memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace memory {

bool limited = false;
std::size_t limit = 0;

}  // namespace memory

namespace {

constexpr std::size_t kWatchCapacity = std::size_t(1) << 16;
const void* watchedFrees[kWatchCapacity];  // the blocks freed while a FreeWatch lives, in order
std::size_t watchedCount = 0;              // how many frees it saw, which may pass kWatchCapacity
bool watching = false;                     // whether a FreeWatch lives

void* allocate(std::size_t size)
{
    if (memory::limited && size > memory::limit)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);  // every new gives a distinct block, even of size 0
}

void release(void* block) noexcept
{
    if (watching && block != nullptr) {
        if (watchedCount < kWatchCapacity)
            watchedFrees[watchedCount] = block;
        ++watchedCount;
    }
    std::free(block);
}

}  // namespace

// The plain, array and nothrow forms are all replaced, so that a block from any of them goes back
// through release and malloc and free stay paired (the sanitizer build checks that pairing). The
// aligned forms, which nothing here uses, keep the library's own pair.
void* operator new(std::size_t size)
{
    void* block = allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* block) noexcept
{
    release(block);
}

void operator delete[](void* block) noexcept
{
    release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block);
}

FreeWatch::FreeWatch()
{
    if (watching)
        ADD_FAILURE() << "a FreeWatch is already watching";
    watchedCount = 0;
    watching = true;
}

FreeWatch::~FreeWatch()
{
    watching = false;
}

::testing::AssertionResult FreeWatch::freed(const std::vector<const void*>& blocks) const
{
    // A block live when the watch began can only be among the freed ones if it was itself freed.
    if (watchedCount > kWatchCapacity)
        return ::testing::AssertionFailure()
               << "the watch saw " << watchedCount << " frees, more than the " << kWatchCapacity << " it holds";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (std::find(watchedFrees, watchedFrees + watchedCount, blocks[i]) == watchedFrees + watchedCount)
            return ::testing::AssertionFailure()
                   << "block " << i << " of " << blocks.size() << " (" << blocks[i] << ") was not freed";
    return ::testing::AssertionSuccess();
}
