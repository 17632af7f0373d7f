#include "peerelection.h"

#include "services/env/termianlconfig.h"

#include <QString>

int PeerElection::ownId(const QString &shortAppName, const TermianlConfig &terminal)
{
    return shortAppName == QLatin1String("tr") && configuredMaster(terminal) ? 0 : terminal.user_id;
}

int PeerElection::winner(int ownTerminalUserId, const QList<int> &peerTerminalUserIds)
{
    int winning = -1;
    const auto take = [&winning](int id) {
        if (id >= 0 && (winning < 0 || id < winning))
            winning = id;
    };
    take(ownTerminalUserId);
    for (const int id : peerTerminalUserIds)
        take(id);
    return winning;
}

bool PeerElection::isWinner(int terminalUserId, int winning)
{
    return terminalUserId >= 0 && terminalUserId == winning;
}

bool PeerElection::configuredMaster(const TermianlConfig &terminal)
{
    return terminal.is_master && terminal.user_id >= 0;
}
