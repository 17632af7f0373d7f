#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <deque>

class QSocketNotifier;
class QTcpSocket;

// The listening side of the peer links, the one door every connection comes
// through. With the point secret set it takes each TCP connection through the
// TLS handshake of PeerProof, in which the dialler names itself and proves the
// secret for its name and this terminal's, and passes on only the connections
// that did, with that name; a connection that fails its handshake is closed
// and nothing it sent is read by anyone else. Without a secret it passes each
// connection on as it comes, with no name.
//
// Until a connection has proved the secret (with one) or its link is settled
// by the receiver (`settle`, without one), it is pending, and what pending
// connections can take is bounded before anything is known of their sender:
// at most PendingPerSource from one address and at most `pendingLimit()` in
// all, a budget well under the process's open-files limit. A connection over
// its address's share is closed as it is accepted, before anything is made of
// it. When all slots are taken, a connection from an address holding fewer of
// them takes the slot of the oldest pending connection of the address holding
// the most, so a terminal always finds a slot whatever a stranger holds.
// Until a connection sends its first bytes it costs its descriptor and a
// notifier only: its socket and TLS state are made when it speaks. A
// connection still pending after the handshake time is closed. Should the
// process run out of files all the same, the server accepts again a moment
// later instead of staying paused. It takes at most AcceptsPerPass
// connections a pass of the event loop, so a stream of them never holds it,
// and while all slots are taken at most a pass each FullPassGapMs: a stranger
// who opens a new connection for each one closed would otherwise keep it
// accepting and closing at full speed; a terminal's dial waits in the
// system's queue meanwhile (ListenBacklog / AcceptsPerPass passes at most).
class PeerTlsServer : public QTcpServer
{
    Q_OBJECT
public:
    PeerTlsServer(const QString &localId, const QByteArray &secret, int handshakeTimeoutMs, QObject *parent = nullptr);
    ~PeerTlsServer() override;

    static constexpr int PendingPerSource = 8;
    // Connections taken from the system's queue by one pass of the event loop at most.
    static constexpr int AcceptsPerPass = 32;
    // Connections the system holds for the server until it takes them (a
    // flood's overflow then waits there, a terminal's dial among it).
    static constexpr int ListenBacklog = 1024;
    // How long a server whose accept failed waits before it accepts again.
    static constexpr int ResumeAcceptingMs = 200;
    // How long a server whose slots are all taken rests between passes.
    static constexpr int FullPassGapMs = 50;
    // Pending connections at most, whatever the open-files limit allows.
    static constexpr int MaxPending = 256;

    // The pending connections taken at most: a quarter of the open-files
    // limit, between PendingPerSource and MaxPending.
    int pendingLimit() const { return m_pendingLimit; }
    void setPendingLimit(int limit) { m_pendingLimit = limit; }
    // For the connections that come from now on.
    void setHandshakeTimeout(int ms) { m_handshakeTimeoutMs = ms; }
    int pendingCount() const { return int(m_held.size()); }
    // QTcpServer's own, with the connections taken a bounded number at a time.
    bool listen(const QHostAddress &address, quint16 port);
    void close();
    // The link made of `connection` (passed on without a secret) is settled: it no longer counts as pending.
    void settle(QTcpSocket *connection);
    // Reads the process's open-files limit: what pendingLimit() is made of.
    static int openFilesLimit();

Q_SIGNALS:
    // `socket` (a child of this server until the receiver takes it) proved the
    // secret in the name `dialler`, or came without a secret (no name).
    void proven(QTcpSocket *socket, QString dialler);
    // A connection from `host` closed for `reason`: "unproven" (it sent
    // something other than a valid proof), "too-many-from-source" or
    // "pending-full" (closed as it came), "pending-evicted" (its slot went to
    // another address) or "idle" (pending past the handshake time).
    void refused(QString host, QString reason);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Whether a connection from `source` may take a slot, closing the one it takes over.
    bool admit(const QHostAddress &source);
    // A pending connection is held by a notifier on its descriptor until it
    // first sends something, then by its socket.
    struct Held
    {
        QHostAddress source;
        qint64 acceptedAt = 0;
        // The connection's own number, whichever object holds it.
        quint64 serial = 0;
    };
    void track(QObject *holder, const Held &held);
    void untrack(QObject *holder);
    // A quiet connection spoke: its socket is made and, with a secret, its TLS handshake begins.
    void wake(QSocketNotifier *quiet);
    // Whether a connection that woke was closed by its other end (or failed) before sending anything.
    static bool closedSilently(qintptr descriptor);
    // Closes a pending connection: one not passed on goes at once, one passed on is aborted for its owner to let go.
    void closePending(QObject *holder, const QString &reason);
    void startEncryption(QTcpSocket *socket);
    void acceptSome();
    // Stops taking connections for `ms`, leaving them in the system's queue.
    void restAccepting(int ms);
    // Closes the connections pending past the handshake time.
    void sweep();

    QString m_localId;
    QByteArray m_secret;
    int m_handshakeTimeoutMs;
    int m_pendingLimit;
    // The pending connections of each address, oldest first, and what is known of each.
    QHash<QHostAddress, QList<QObject *>> m_bySource;
    QHash<QObject *, Held> m_held;
    QHash<quint64, QObject *> m_holders;
    // The serials of the connections accepted, oldest first; those no longer
    // pending are dropped when they come to the front.
    std::deque<quint64> m_deadlines;
    quint64 m_lastSerial = 0;
    QTimer m_sweep;
    QElapsedTimer m_clock;
    QSocketNotifier *m_accepting = nullptr;
};
