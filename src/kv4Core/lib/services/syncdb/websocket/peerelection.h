#pragma once

#include <QList>
#include <QString>

class TermianlConfig;

// The master role among a sales point's terminals. Over WebSocket the point's
// terminals elect it: the lowest terminal user id wins, and a terminal whose
// id is below 0 (not known yet: its configuration has not arrived) takes no
// part, neither electing itself nor elected by others. Two terminals given the
// same user id (a misconfigured point) still elect one: of those the one
// whose terminal id sorts first. Over MQTT the "terminal"
// configuration names it, and only once that configuration has arrived.
namespace PeerElection {
// This terminal's value in the election, from its configuration as it stands
// now: 0 for a configured master of the "tr" edition, else its user id (-1
// while unknown).
int ownId(const QString &shortAppName, const TermianlConfig &terminal);
// The winning id among this terminal's own and its peers', or -1 when no
// terminal has a known id.
int winner(int ownTerminalUserId, const QList<int> &peerTerminalUserIds);
// One terminal in the election: its user id and its terminal id (the sender identity).
struct Candidate
{
    int terminalUserId = -1;
    QString id;
};
// The terminal id of the master among `candidates`: the lowest known user id,
// a tie going to the terminal id that sorts first; empty when no candidate
// has a known id. Every terminal that sees the same candidates elects the same.
QString master(const QList<Candidate> &candidates);
// Whether the configuration names this terminal the master (of an MQTT point,
// or of the "tr" edition): never before the configuration has arrived.
bool configuredMaster(const TermianlConfig &terminal);
} // namespace PeerElection
