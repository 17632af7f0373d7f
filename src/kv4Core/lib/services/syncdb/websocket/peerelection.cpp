/*
 * Picks the lowest id that is not negative, by numbers alone in winner and with a terminal id to
 * break ties in master. Nothing is stored, so each result depends on the arguments only.
 */
#include "peerelection.h"

#include "services/env/termianlconfig.h"

#include <QString>

int PeerElection::ownId(const QString &shortAppName, const TermianlConfig &terminal)
{
    // A configured master with user id 7 enters as 0 and so beats a terminal with id 1.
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

QString PeerElection::master(const QList<Candidate> &candidates)
{
    const Candidate *best = nullptr;
    for (const Candidate &candidate : candidates) {
        if (candidate.terminalUserId < 0)
            continue;
        // Of (3, "b"), (3, "a") and (-1, "c") the result is "a".
        if (!best || candidate.terminalUserId < best->terminalUserId ||
            (candidate.terminalUserId == best->terminalUserId && candidate.id < best->id))
            best = &candidate;
    }
    return best ? best->id : QString();
}

bool PeerElection::configuredMaster(const TermianlConfig &terminal)
{
    return terminal.is_master && terminal.user_id >= 0;
}
