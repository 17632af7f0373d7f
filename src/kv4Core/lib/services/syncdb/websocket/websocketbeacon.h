#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class QUdpSocket;

// Lets the peer terminals of a sales point find each other: announces this
// terminal's WebSocket port by UDP broadcast on the discovery port when
// started and at every change of the network, answers every other terminal's
// announcement directly, and reports every terminal heard from. It opens no
// WebSocket connection itself. A discovery port it cannot bind (another
// program holds it) is tried again every RebindMs while it is started.
//
// Without a point secret an announcement is "KXPEER:<port>" and an answer
// "KXPEER-ACK:<port>". With one, both are signed:
// "KXPEER2:<A|K>:<port>:<counter>:<id>:<HMAC-SHA256 of all before it>", where
// A is an announcement, K an answer, and the counter the sender's clock in
// milliseconds, strictly rising. Then only a datagram signed under the secret,
// within FreshnessMs of this terminal's clock and with a counter above the last
// one taken from that sender is reported; an unsigned one, one signed under
// another secret, a stale one and one played back are not.
//
// What a stranger sends costs a constant: a pass of the event loop reads at
// most DatagramsPerPass datagrams, each into one fixed buffer, and one that
// does not begin with a prefix of ours is dropped there, before anything is
// made of it. Refusals are only reported (`announcementRefused`), never
// logged here; the only state kept per sender is the counter of a sender that
// proved the secret.
class WebSocketBeacon : public QObject
{
    Q_OBJECT
public:
    WebSocketBeacon(quint16 discoveryPort, quint16 wsPort, QObject *parent = nullptr);

    // Signs what this terminal sends in the name `id` under `secret` and takes
    // only signed datagrams; an empty secret leaves both unsigned.
    void setSigning(const QByteArray &secret, const QString &id);

    // How far a signed datagram's counter may be from this terminal's clock.
    static constexpr qint64 FreshnessMs = 10 * 60 * 1000;

    // Where announcements go. Empty (the default): the broadcast address of
    // every running interface and 127.0.0.1. Given: only these addresses, each
    // send counted as one interface (several terminals on one machine announce
    // to 127.255.255.255 and nothing leaves it).
    void setAnnounceAddresses(const QList<QHostAddress> &addresses) { m_announceAddresses = addresses; }

    void start();
    void stop();

    bool isWaiting() const { return m_waiting; }

    // Datagrams read by one pass of the event loop at most; the rest wait for the next.
    static constexpr int DatagramsPerPass = 64;
    // How often a discovery port that could not be bound is tried again.
    static constexpr int RebindMs = 2000;
    // No datagram of ours is longer; a longer one is dropped unread.
    static constexpr int MaxDatagramBytes = 512;

    // The port carried by an unsigned datagram of either kind; 0 when it is none of ours.
    static quint16 parseDatagram(const QByteArray &datagram, bool *announcement);

Q_SIGNALS:
    // `id`: the sender's name a signed datagram carries; empty without a secret.
    void peerDiscovered(QString host, ushort wsPort, QString id);
    // A datagram of the peer discovery that was not taken for `reason`:
    // "unsigned" (this terminal has a secret), "signed-without-secret" (it has
    // none), "bad-signature", "stale" or "replayed".
    void announcementRefused(QString host, QString reason);
    void waitingForNetwork();
    void networkAvailable();

public Q_SLOTS:
    void onDatagramReceived();
    void onNetworkChanged();

private:
    struct Heard
    {
        quint16 port = 0;
        bool announcement = false;
        QString id;
    };
    // A datagram as this terminal takes it; false when it is none (with
    // `refusal` set when staff should know why).
    bool read(const QByteArray &datagram, Heard *heard, QString *refusal);
    bool readSigned(const QByteArray &datagram, Heard *heard, QString *refusal);
    // Reads and acts on one pending datagram.
    void take();
    QByteArray datagram(bool announcement);
    bool bindSocket();
    void refreshOwnAddresses();
    int broadcastBeacon();
    void sendAck(const QHostAddress &address, quint16 port);
    void subscribeToNetworkChanges();

    quint16 m_discoveryPort;
    quint16 m_wsPort;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_rebind = nullptr;
    // Whether the last bind failed (its warning is logged once until a bind succeeds).
    bool m_bindFailing = false;
    QStringList m_ownAddresses;
    QList<QHostAddress> m_announceAddresses;
    bool m_waiting = false;
    bool m_started = false;
    QByteArray m_secret;
    QString m_id;
    qint64 m_lastCounter = 0;
    // The highest counter taken from each signed sender.
    QHash<QString, qint64> m_counters;
    char m_buffer[MaxDatagramBytes + 1];
    QHostAddress m_sender;
};
