#pragma once

#include <QtGlobal>

// The clock that stamps every change this terminal makes to a versioned
// record (EntityRepo::insertChange) and gives the times a change writes into
// its records (a removal's deleted_at, a creation's created_at): the wall
// clock's second, the time the peers and the back office order versions by.
// It is read here and nowhere else.
namespace VersionClock {

// Seconds since the epoch; within a ChangeScope, the second it began.
qint64 now();

// One change (a flow's run on its thread, its transaction): every read of
// now() on this thread while it lasts gives the second it began, so a change
// that spans records and tables (an order's removal over its receipts and
// lines) carries one time, and its records' times equal their stamps
// (unless a stamp must pass a stored version of the same second). Scopes
// nest; the outermost one decides.
class ChangeScope
{
public:
    ChangeScope();
    ~ChangeScope();
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

private:
    bool m_outermost = false;
};

// Tests only: `source` replaces the wall clock until it is set back to null.
// A plain function, so that any thread may read it while it is set.
using Source = qint64 (*)();
void setSource(Source source);

} // namespace VersionClock
