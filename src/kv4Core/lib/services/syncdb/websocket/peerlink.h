#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;

// One WebSocket connection between this terminal and another, from its first
// message on: the handshake, the proof of the point secret when one is set
// (the dialler proves it first; the listener proves it only to a dialler whose
// proof it has checked, so a stranger never gets a proof to test guesses on),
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
        // With a secret, the challenges exchanged: incoming, the dialler's proof
        // awaited; outgoing, our proof sent and the listener's awaited.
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
    // An accepted incoming peer is answered with this terminal's handshake
    // (with a secret, carrying our proof), once the caller has kept the link.
    bool owesHandshake() const { return m_owesHandshake; }
    void answerHandshake();

Q_SIGNALS:
    void accepted(PeerLink *link);
    void rejected(PeerLink *link, QString reason);
    void message(PeerLink *link, QString text);

private Q_SLOTS:
    void onText(const QString &text);

private:
    // Sends this terminal's handshake with `extra` members.
    void sendHandshake(const QJsonObject &extra = {});
    void onConnected();
    void onHandshake(const QJsonObject &message);
    void onChallenge(const QJsonObject &message);
    void onProof(const QJsonObject &message);
    void accept(State role);
    void reject(const QString &reason);

    QWebSocket *m_socket;
    bool m_outgoing;
    Local m_local;
    State m_state;
    QJsonObject m_theirs;
    QString m_ourChallenge;
    QString m_theirChallenge;
    // Outgoing, with a secret: the listener's id as its challenge gave it.
    QString m_theirId;
    bool m_owesHandshake = false;
    QJsonObject m_owedProof;
};
