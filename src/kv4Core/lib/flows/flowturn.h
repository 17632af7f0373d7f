#pragma once

#include "shared/recordturn.h"

#include <QString>

// A record's turn with the back office (see RecordTurn) as a flow takes it:
// before the flow writes or drops anything about the record, so that a call
// about it already on its way ends first. The wait leaves the flow's place in
// the write order free (a replay marking its call done needs it) and ends at
// a quit; what the flow reads after it is read in its new turn.
class FlowTurn
{
public:
    // How long a flow waits for a record's turn: longer than one call of the replay.
    static constexpr int WaitMs = 40000;

    // The turn of `key`, held; a refusal [`title`, `busy`] (both translated in
    // `context`) when it stays taken for WaitMs or the application quits.
    static RecordTurn take(const QString &key, const char *context, const char *title, const char *busy);
};
