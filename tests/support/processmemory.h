#pragma once

#include <QtGlobal>

// What a process of this machine holds in memory, from /proc.
namespace ProcessMemory {

// The most resident memory the process `pid` (0: this one) has held since it
// started, in bytes (VmHWM); -1 when it cannot be read.
qint64 peakBytes(qint64 pid = 0);

} // namespace ProcessMemory
