#pragma once

#include <QtGlobal>

// The clock that stamps every change this terminal makes to a versioned
// record (EntityRepo::insertChange): the wall clock's second, the time the
// peers and the back office order versions by. It is read here and nowhere
// else.
namespace VersionClock {

// Seconds since the epoch.
qint64 now();

// Tests only: `source` replaces the wall clock until it is set back to null.
// A plain function, so that any thread may read it while it is set.
using Source = qint64 (*)();
void setSource(Source source);

} // namespace VersionClock
