#pragma once

#include <QtGlobal>

// Gives the memory the allocator holds free back to the system. After a burst
// of short-lived allocations (a stranger's flood of connections) the C
// library keeps the freed pages for later: the process stays as large as the
// burst made it. Called when such a burst is over, never on a hot path (it
// walks the allocator's free lists).
class HeapReturn
{
public:
    // Returns the resident memory given back, in KiB (0 where nothing was).
    static qint64 giveBack();
    // The process's resident memory in KiB, from the kernel's account.
    static qint64 residentKib();
};
