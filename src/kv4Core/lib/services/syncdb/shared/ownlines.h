#pragma once

#include <QMutex>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

// The receipt lines and modifiers this terminal's own flows created since it
// started, the newest `Kept` of them (one that crossed a payment is met within
// the minutes its payment takes to travel). A record that could not join a
// bill paid elsewhere leaves it on every terminal (PaidBill); only the
// terminal whose staff added it tells them, once.
class OwnLines
{
public:
    static constexpr qsizetype Kept = 50000;

    void note(const QStringList &uuids);
    // The lines of `uuids` written here and not told yet; each is told once.
    QStringList takeToTell(const QStringList &uuids);

private:
    QMutex m_mutex;
    QSet<QString> m_written;
    // The noted uuids, oldest first; one told or let go stays here until its turn.
    QQueue<QString> m_order;
};
