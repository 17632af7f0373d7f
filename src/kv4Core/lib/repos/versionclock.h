#pragma once

#include <QtGlobal>

// The clock that stamps every change this terminal makes to a versioned
// record (EntityRepo::insertChange) and gives the times a change writes into
// its records (a removal's deleted_at, a creation's created_at): the back
// office's second, as this terminal knows it. That is this terminal's wall
// clock corrected by the offset its exchanges with the back office measure
// (`measure`), so that the versions of terminals whose clocks disagree, and
// those the back office makes, are ordered by one time. It never goes back:
// a correction that would take it behind a second it has given holds it at
// that second until the corrected time passes it. It is read here and
// nowhere else.
namespace VersionClock {

// Seconds since the epoch on the back office's clock; within a ChangeScope,
// the second it began.
qint64 now();

// This terminal's own clock, uncorrected (seconds since the epoch).
qint64 wallNow();

// The correction in force: the back office's clock minus this terminal's, in seconds.
qint64 offset();

// How far apart the clocks may be said to be: a measured offset larger than
// this is not a clock's error but a bad time, and is not taken.
constexpr qint64 MaxOffsetSeconds = 366LL * 24 * 3600;
// An answer that took longer than this says too little about when the back
// office read its clock, and is not taken.
constexpr qint64 MaxRoundTripMs = 10000;

// One exchange with the back office: it answered with its time `serverTime`
// (seconds since the epoch) `roundTripMs` after the request left (measured
// on a monotonic clock), and the answer is here now. The back office read its
// clock about half way; the offset moves to what this says only when it is
// farther from the one in force than the measurement can tell apart (a
// second of each clock's rounding and half the round trip), so a right clock
// keeps a zero offset. Returns whether the offset moved.
bool measure(qint64 serverTime, qint64 roundTripMs);

// The key of the configuration row that keeps the last offset measured, so
// that a restart stamps with it before its first exchange. The offset is this
// terminal's own: the row is never served to another terminal.
inline constexpr char KeptOffsetKey[] = "clock-offset";

// The offset kept from an earlier run (seconds), taken at the start: it is in
// force until an exchange measures one, and is not taken once one has been
// measured, nor when it is out of bounds. Returns whether it was taken.
bool restore(qint64 keptOffset);

// One change (a flow's write, its transaction): every read of now() on this
// thread while it lasts gives the second it began, so a change that spans
// records and tables (an order's removal over its receipts and lines)
// carries one time, and its records' times equal their stamps (unless a
// stamp must pass a stored version of the same second). A change begins when
// its write can begin: after every wait for its turn. Scopes nest; the
// outermost one decides.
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

// Tests only: `source` replaces the wall clock until it is set back to null;
// either way the offset, whether one was measured, and the seconds given so
// far are forgotten.
// A plain function, so that any thread may read it while it is set.
using Source = qint64 (*)();
void setSource(Source source);

} // namespace VersionClock
