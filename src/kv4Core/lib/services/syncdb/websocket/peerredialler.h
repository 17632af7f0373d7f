#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Dials lost peers again: each target, under a key of its own (a peer's
// sender identity or "host:port"), is dialled at every pass of the timer
// while it is neither connected nor being dialled, until it is back or
// `MaxAttempts` dials are spent. The timer runs only while targets remain.
class PeerRedialler : public QObject
{
    Q_OBJECT
public:
    // Whether the target is connected now, and whether a dial of it is under way.
    using Connected = std::function<bool(const QString &key, const QString &host, quint16 port)>;
    using Dialling = std::function<bool(const QString &host, quint16 port)>;

    PeerRedialler(Connected connected, Dialling dialling, QObject *parent = nullptr);

    void schedule(const QString &key, const QString &host, quint16 port);
    void forget(const QString &key);
    void clear();
    // One pass, as the timer makes it.
    void dialNow();

    static constexpr int MaxAttempts = 12;
    static constexpr int IntervalMs = 5000;

Q_SIGNALS:
    void dial(QString host, quint16 port);

private:
    struct Target
    {
        QString host;
        quint16 port = 0;
        int attempts = 0;
    };

    Connected m_connected;
    Dialling m_dialling;
    QHash<QString, Target> m_targets;
    QTimer m_timer;
};
