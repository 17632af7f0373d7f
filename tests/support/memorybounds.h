#pragma once

// Whether a process's resident memory tells what its own allocations cost. Not
// under AddressSanitizer: its allocator keeps freed blocks in quarantine and
// maps shadow memory beside every block, so a bound on resident memory there
// measures the sanitizer. The memory bounds of the tests hold in every other
// build.
namespace MemoryBounds {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool hold = false;
#else
constexpr bool hold = true;
#endif

// The process's peak resident memory (VmHWM) since it started or since the
// last resetPeak, in bytes; -1 when it cannot be read.
long long peakResidentBytes();
// Starts the peak over from the memory resident now.
void resetPeak();
} // namespace MemoryBounds
