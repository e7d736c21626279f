// Memory that runs out on demand. memory_limit.cpp defines the global operator new and delete in
// place of the standard library's for the whole test program that links it.
#ifndef MEMORY_LIMIT_H
#define MEMORY_LIMIT_H

#include <cstddef>

namespace memory {

// While limited is true, an allocation of more than limit bytes fails as on a machine out of
// memory: operator new throws std::bad_alloc, and its nothrow forms return null.
extern bool limited;
extern size_t limit;

}  // namespace memory

#endif
