#include "peerelection.h"

int PeerElection::winner(int ownTerminalUserId, const QList<int> &peerTerminalUserIds)
{
    int winning = ownTerminalUserId;
    for (const int id : peerTerminalUserIds) {
        if (id >= 0 && id < winning)
            winning = id;
    }
    return winning;
}
