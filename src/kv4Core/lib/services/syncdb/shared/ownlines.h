#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

// The receipt lines this terminal's own flows wrote since it started. A line
// that could not join a bill paid elsewhere leaves it on every terminal
// (PaidBill); only the terminal whose staff added it tells them, once.
class OwnLines
{
public:
    void note(const QStringList &uuids);
    // The lines of `uuids` written here and not told yet; each is told once.
    QStringList takeToTell(const QStringList &uuids);

private:
    QMutex m_mutex;
    QSet<QString> m_written;
};
