#pragma once

class Shift;

// The current general shift and a user's personal shift as stored, read and
// waited for on the calling thread (inside its transaction on a pool thread).
// A flow or a rule decides on these, never on the environment's copies, which
// follow a commit and may still hold the state before it. An order is never
// current here: a rule is given the order it judges. A failing read throws
// its DBException.
namespace CurrentRows {

// The most recently created general shift, open or closed; a default one when none is stored.
Shift generalShift();
// The user's most recently created personal shift under the current general
// shift, open or closed; a default one when there is none.
Shift personalShift(int userId);

} // namespace CurrentRows
