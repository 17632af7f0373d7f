#pragma once

#include <QMetaType>
#include <QString>

class QJsonObject;

// Another terminal of the sales point as this one knows it.
struct LocalDevice
{
    QString name;
    // The identity its transport reports; empty for a configured terminal that
    // is not connected.
    QString uuid;
    // "terminal", "kitchen", "package" or "queue".
    QString type;
    // -1 when the terminal reports none.
    int terminal_user_id = -1;
    // The user id of the terminal's own account: configured terminals are matched by it.
    int real_terminal_user_id = -1;
    // Seconds since the epoch of its last report; 0 when never heard from.
    qint64 lastHeartbeat = 0;
    // When its last report arrived, on this terminal's monotonic clock
    // (monotonicNowMs); 0 when never heard from. Its age is measured from
    // this, so a wall clock set back or forward changes no age. The device
    // list stamps a report that comes without one as it takes it.
    qint64 heardAtMs = 0;
    bool is_master = false;
    bool online = false;

    // A heartbeat's record: heard from now, and online.
    static LocalDevice fromJson(const QJsonObject &json);
};

Q_DECLARE_METATYPE(LocalDevice)
