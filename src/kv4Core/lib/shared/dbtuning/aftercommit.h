#pragma once

#include <functional>

// Steps that follow a write only once it is stored for good. A list model
// shows a row written inside a flow's transaction after that transaction has
// committed, never while a reload could still read the table without it, and
// never a row that was rolled back.
namespace AfterCommit {

// Runs `step` on this thread right after the write transaction open on it
// commits, in the order given; drops it when that transaction rolls back. With
// no such transaction open on this thread, runs it at once.
void run(std::function<void()> step);

// For the owner of the transaction (FlowTransaction): a transaction was opened
// on this thread, committed (its steps run), or rolled back (dropped).
void opened();
void committed();
void rolledBack();

// Runs a step that follows a commit: what is stored stays stored, so what the
// step throws is logged and never passed on.
void runStored(const std::function<void()> &step);

} // namespace AfterCommit
