#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QWebSocket;

// One WebSocket connection between this terminal and another, from its first
// message on: the handshake and then the role the other end took. With a
// point secret the connection runs over TLS with a key of the secret (see
// PeerProof), which names the other end before any frame comes: its handshake
// must carry that name, and a client is refused. Every text that arrives goes
// through one slot, which acts on the state the link is in; the link ends its
// handshake with `accepted` (state Peer or Client) or `rejected`, and from
// then on passes the texts on as `message`. A link that has not been accepted
// within the handshake time is rejected, and until it is accepted no frame
// larger than HandshakeBytes is read: a larger one closes it.
class PeerLink : public QObject
{
    Q_OBJECT
public:
    enum class State {
        // Outgoing, until the socket is connected.
        Opening,
        AwaitingHandshake,
        Peer,
        Client,
        Rejected,
    };

    // What the link needs of this terminal: its sender identity, whether the
    // point secret is set, its own peer handshake and the largest message it
    // takes once the link is accepted.
    struct Local
    {
        QString id;
        bool secret = false;
        std::function<QJsonObject()> handshake;
        qint64 maxMessageBytes = 0;
    };

    // Whether a rejection `reason` says the other end failed the proof (as
    // staff should be told), not merely that the connection ended.
    static bool isRefusal(const QString &reason);
    // The reason a terminal closes its peer's dial with, unanswered, when both
    // dialled at once and its own dial is the one both keep; a dial closed so
    // is rejected with that reason: its answer comes on the other link.
    static QString crossedReason() { return QStringLiteral("crossed"); }

    // The most a frame or message may hold before the link is accepted: a
    // handshake is a few hundred bytes.
    static constexpr qint64 HandshakeBytes = 8 * 1024;

    // Takes `socket` as its child and ends with it. `outgoing`: this terminal opened it.
    PeerLink(QWebSocket *socket, bool outgoing, Local local, int handshakeTimeoutMs, QObject *parent = nullptr);

    QWebSocket *socket() const { return m_socket; }
    bool outgoing() const { return m_outgoing; }
    State state() const { return m_state; }
    // The other end's handshake, once it came.
    QJsonObject handshake() const { return m_theirs; }
    // With a secret: the other end as the TLS handshake named it.
    void setProvenId(const QString &id) { m_provenId = id; }
    QString provenId() const { return m_provenId; }
    // Outgoing: the peer this dial is for (a lost peer dialled again at its
    // old address). Another terminal answering there is refused, whatever
    // its point or proof: the address has been taken over.
    void setDialledFor(const QString &id) { m_dialledFor = id; }
    QString dialledFor() const { return m_dialledFor; }
    // An accepted incoming peer is answered with this terminal's handshake,
    // once the caller has kept the link.
    bool owesHandshake() const { return m_owesHandshake; }
    void answerHandshake();

Q_SIGNALS:
    void accepted(PeerLink *link);
    void rejected(PeerLink *link, QString reason);
    void message(PeerLink *link, QString text);

private Q_SLOTS:
    void onText(const QString &text);

private:
    void sendHandshake();
    void onConnected();
    void onHandshake(const QJsonObject &message);
    void accept(State role);
    void reject(const QString &reason);
    // The socket began to close before the link was accepted: rejected at once.
    void closedBeforeHandshake();
    void limitIncoming(qint64 bytes);

    QWebSocket *m_socket;
    bool m_outgoing;
    Local m_local;
    State m_state;
    QJsonObject m_theirs;
    QString m_provenId;
    QString m_dialledFor;
    bool m_owesHandshake = false;
};
