#pragma once

// The C library's allocator hands the top of a freed heap back to the system
// once it grows past a threshold that it adjusts as it goes, and serves larger
// blocks from fresh mappings. A receipt calculation of a thousand lines
// allocates and frees lists of about a megabyte on every call, so each call
// faulted its pages in anew, and the cost grew far faster than the lines. The
// core library fixes both thresholds when it is loaded: blocks below 32 MiB
// come from the heap, and up to 64 MiB of freed heap stays for the next call.
namespace HeapRetention {

// Sets the thresholds; true when the allocator took them. Called once as the
// library loads; calling it again changes nothing.
bool apply();

} // namespace HeapRetention
