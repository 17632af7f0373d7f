#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;

// One WebSocket connection between this terminal and another, from its first
// message on: the handshake, the proof of the point secret when one is set,
// and then the role the other end took. Every text that arrives goes through
// one slot, which acts on the state the link is in; the link ends its
// handshake with `accepted` (state Peer or Client) or `rejected`, and from
// then on passes the texts on as `message`. A link that has not been accepted
// within the handshake time is rejected.
class PeerLink : public QObject
{
    Q_OBJECT
public:
    enum class State {
        // Outgoing, until the socket is connected.
        Opening,
        AwaitingHandshake,
        // Incoming, with a secret: our proof sent, theirs awaited.
        AwaitingProof,
        Peer,
        Client,
        Rejected,
    };

    // What the link needs of this terminal: its sender identity, the point
    // secret (empty for none) and its own peer handshake.
    struct Local
    {
        QString id;
        QByteArray secret;
        std::function<QJsonObject()> handshake;
    };

    // Takes `socket` as its child and ends with it. `outgoing`: this terminal opened it.
    PeerLink(QWebSocket *socket, bool outgoing, Local local, int handshakeTimeoutMs, QObject *parent = nullptr);

    QWebSocket *socket() const { return m_socket; }
    bool outgoing() const { return m_outgoing; }
    State state() const { return m_state; }
    // The other end's handshake, once it came.
    QJsonObject handshake() const { return m_theirs; }
    // An incoming peer without a secret is answered with this terminal's handshake once accepted.
    bool owesHandshake() const { return m_owesHandshake; }

    // Sends this terminal's handshake (outgoing links do so when connected).
    void sendHandshake(const QJsonObject &extra = {});

Q_SIGNALS:
    void accepted(PeerLink *link);
    void rejected(PeerLink *link, QString reason);
    void message(PeerLink *link, QString text);

private Q_SLOTS:
    void onText(const QString &text);

private:
    void onConnected();
    void onHandshake(const QJsonObject &message);
    void onProof(const QJsonObject &message);
    void accept(State role);
    void reject(const QString &reason);

    QWebSocket *m_socket;
    bool m_outgoing;
    Local m_local;
    State m_state;
    QJsonObject m_theirs;
    QString m_ourChallenge;
    bool m_owesHandshake = false;
};
