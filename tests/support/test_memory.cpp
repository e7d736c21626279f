#include "test_memory.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace memory {

bool limited = false;
std::size_t limit = 0;

}  // namespace memory

namespace {

// What a FreeWatch sees happen to a block: handed out by new, or given back to delete.
struct BlockEvent {
    const void* block;
    bool freed;
};

constexpr std::size_t kWatchCapacity = std::size_t(1) << 16;
BlockEvent watchedEvents[kWatchCapacity];  // the blocks handed out and freed while a FreeWatch lives, in order
std::size_t watchedCount = 0;              // how many events it saw, which may pass kWatchCapacity
std::size_t watchedFrees = 0;              // how many of them were frees
bool watching = false;                     // whether a FreeWatch lives

void note(const void* block, bool freed)
{
    if (watchedCount < kWatchCapacity)
        watchedEvents[watchedCount] = {block, freed};
    ++watchedCount;
}

// Whether block was freed while watched and not handed out again since.
bool freedSinceWatched(const void* block)
{
    for (std::size_t i = std::min(watchedCount, kWatchCapacity); i > 0; --i)
        if (watchedEvents[i - 1].block == block)
            return watchedEvents[i - 1].freed;
    return false;
}

void* allocate(std::size_t size)
{
    if (memory::limited && size > memory::limit)
        return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);  // every new gives a distinct block, even of size 0
    if (watching && block != nullptr)
        note(block, false);
    return block;
}

void release(void* block) noexcept
{
    if (watching && block != nullptr) {
        // A second free is noted for the watch to report, but not passed on: it would only crash.
        const bool twice = freedSinceWatched(block);
        note(block, true);
        ++watchedFrees;
        if (twice)
            return;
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
    watchedFrees = 0;
    watching = true;
}

FreeWatch::~FreeWatch()
{
    watching = false;
}

std::size_t FreeWatch::frees() const
{
    return watchedFrees;
}

::testing::AssertionResult FreeWatch::freed(const std::vector<const void*>& blocks) const
{
    if (watchedCount > kWatchCapacity)
        return ::testing::AssertionFailure() << "the watch saw " << watchedCount << " news and deletes, more than the "
                                             << kWatchCapacity << " it holds";
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Live when the watch began; a free is a second one when no new handed the block out since.
        bool live = true;
        int frees = 0;
        for (std::size_t e = 0; e < watchedCount; ++e) {
            if (watchedEvents[e].block != blocks[i])
                continue;
            if (watchedEvents[e].freed && !live)
                return ::testing::AssertionFailure()
                       << "block " << i << " of " << blocks.size() << " (" << blocks[i] << ") was freed twice";
            frees += watchedEvents[e].freed ? 1 : 0;
            live = !watchedEvents[e].freed;
        }
        if (frees == 0)
            return ::testing::AssertionFailure()
                   << "block " << i << " of " << blocks.size() << " (" << blocks[i] << ") was not freed";
    }
    return ::testing::AssertionSuccess();
}
