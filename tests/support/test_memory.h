// The test programs' own global operator new and operator delete (test_memory.cpp), with their
// array and nothrow forms: blocks come from malloc and go back to free as usual, but memory can be
// made to run out on demand, and a FreeWatch sees which blocks are freed.
#ifndef TEST_MEMORY_H
#define TEST_MEMORY_H

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace memory {

// While limited is true, an allocation of more than limit bytes fails as on a machine out of
// memory: operator new throws std::bad_alloc, and its nothrow forms return null.
extern bool limited;
extern std::size_t limit;

}  // namespace memory

// Notes every block that operator new hands out and operator delete frees while it lives; one
// watch at a time. A block freed a second time meanwhile is noted and not freed again, so that
// the test fails with a message instead of crashing. Made for small lists: each free is looked up
// among what the watch saw.
class FreeWatch {
public:
    FreeWatch();
    ~FreeWatch();
    FreeWatch(const FreeWatch&) = delete;
    FreeWatch& operator=(const FreeWatch&) = delete;

    // Success when each of blocks, all live when the watch began, has been freed since, and freed
    // once (a block handed out again by new may be freed again); otherwise the message names the
    // first that was not freed or was freed twice.
    ::testing::AssertionResult freed(const std::vector<const void*>& blocks) const;
    // How many blocks operator delete was given since the watch began.
    std::size_t frees() const;
};

#endif
