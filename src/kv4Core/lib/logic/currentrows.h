#pragma once

class AppEnv;
class Order;
class Shift;

// The current general shift, a user's personal shift and the selected order as
// stored, read and waited for on the calling thread (inside its transaction on
// a pool thread). A flow or a rule decides on these, never on the
// environment's copies, which follow a commit and may still hold the state
// before it. A failing read throws its DBException.
namespace CurrentRows {

// The most recently created general shift, open or closed; a default one when none is stored.
Shift generalShift();
// The user's most recently created personal shift under the current general
// shift, open or closed; a default one when there is none.
Shift personalShift(int userId);
// The stored row of the order the environment has selected; a default order
// (empty uuid) when none is selected or its row is gone.
Order selectedOrder(const AppEnv &env);

} // namespace CurrentRows
