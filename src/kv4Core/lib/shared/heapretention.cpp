#include "heapretention.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapRetention {

bool apply()
{
#if defined(__GLIBC__)
    constexpr int mappedFrom = 32 * 1024 * 1024; // the largest the allocator accepts
    constexpr int keptUpTo = 64 * 1024 * 1024;
    return mallopt(M_MMAP_THRESHOLD, mappedFrom) == 1 && mallopt(M_TRIM_THRESHOLD, keptUpTo) == 1;
#else
    return false;
#endif
}

namespace {

[[maybe_unused]] const bool appliedOnLoad = apply();

} // namespace

} // namespace HeapRetention
