#pragma once

#include <QList>

// The election of a point's master among its peer terminals: the lowest
// terminal user id wins; a terminal whose id is below 0 takes no part.
namespace PeerElection {
// The winning id among this terminal's own and its peers'.
int winner(int ownTerminalUserId, const QList<int> &peerTerminalUserIds);
} // namespace PeerElection
