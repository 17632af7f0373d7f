#pragma once

#include <QString>

// Whether another terminal may have this flow run here: only the order and
// receipt operations that terminals of one sales point ask of each other.
// Sign-in, sign-out, shifts, the database reset and everything else run only
// at this terminal's own request.
bool isRemoteFlowAllowed(const QString &flowName);
