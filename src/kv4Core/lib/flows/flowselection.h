#pragma once

#include "entities/order.h"

class AppEnv;
class IFlow;

// What a flow's commit does to this terminal's own selected order, in one
// place. Each step is kept for the commit of the transaction open on the
// calling thread (dropped on a rollback) and runs inside the flow's turn in
// the write order, so a later select_order always has the last word. A run
// another terminal asked for changes rows only, never the selection.
namespace FlowSelection {

// The one place a run learns which order it acts on: the order its request
// names (`named`); when it names none, this terminal's selected order for a
// run of this terminal, and no order for a run another terminal asked (the
// selection here is not its own). Read in the run's turn, after the runs
// committed before it, so a select_order just before it has its say.
QString orderOf(const AppEnv &env, const IFlow &flow, const QString &named);

// `order` becomes the selected order; for a run another terminal asked for,
// it only refreshes the selected order when it is that order.
void select(AppEnv *env, const IFlow &flow, const Order &order);
// The selected order shows the stored `order` when it is that order.
void refresh(AppEnv *env, const Order &order);
// Nothing is selected any more when `orderUuid` was the selected order.
void unselect(AppEnv *env, const QString &orderUuid);

} // namespace FlowSelection
