#include "peerlink.h"

#include "services/syncdb/websocket/peerproof.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace {
const QString ChallengeKey = QStringLiteral("challenge");
const QString LinkProofKey = QStringLiteral("proof");
// The listener's challenge, which proves nothing, to the dialler's handshake.
const QString ChallengeType = QStringLiteral("handshake_challenge");
// The dialler's proof over both challenges; the listener proves the secret
// only after it has checked this one.
const QString ProofType = QStringLiteral("handshake_proof");

QString linkText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A handshake as both directions accept it: an object of type "handshake" with a sender.
bool isHandshake(const QJsonObject &message)
{
    return message.value(PeerMessageKey::Type).toString() == QLatin1String("handshake") &&
           !message.value(PeerMessageKey::From).toString().isEmpty();
}
} // namespace

PeerLink::PeerLink(QWebSocket *socket, bool outgoing, Local local, int handshakeTimeoutMs, QObject *parent)
    : QObject(parent),
      m_socket(socket),
      m_outgoing(outgoing),
      m_local(std::move(local)),
      m_state(outgoing ? State::Opening : State::AwaitingHandshake)
{
    socket->setParent(this);
    // The link lives as long as its socket, which is let go by deleteLater.
    connect(socket, &QObject::destroyed, this, [this] {
        m_socket = nullptr;
        deleteLater();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &PeerLink::onText);
    if (outgoing)
        connect(socket, &QWebSocket::connected, this, &PeerLink::onConnected);
    QTimer::singleShot(handshakeTimeoutMs, this, [this] {
        if (m_state != State::Peer && m_state != State::Client && m_state != State::Rejected)
            reject(QStringLiteral("handshake-timeout"));
    });
}

void PeerLink::sendHandshake(const QJsonObject &extra)
{
    QJsonObject handshake = m_local.handshake();
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        handshake.insert(it.key(), it.value());
    m_socket->sendTextMessage(linkText(handshake));
}

void PeerLink::onConnected()
{
    m_state = State::AwaitingHandshake;
    if (m_local.secret.isEmpty()) {
        sendHandshake();
        return;
    }
    m_ourChallenge = PeerProof::newChallenge();
    sendHandshake({{ChallengeKey, m_ourChallenge}});
}

void PeerLink::answerHandshake()
{
    sendHandshake(m_owedProof);
}

void PeerLink::onText(const QString &text)
{
    switch (m_state) {
    case State::Peer:
    case State::Client:
        Q_EMIT message(this, text);
        return;
    case State::AwaitingHandshake:
    case State::AwaitingProof: {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        if (m_state == State::AwaitingProof)
            onProof(object);
        else if (!m_local.secret.isEmpty() && m_outgoing)
            onChallenge(object);
        else if (isHandshake(object))
            onHandshake(object);
        return;
    }
    case State::Opening:
    case State::Rejected:
        return;
    }
}

// Without a secret: the other end's handshake. With one, an incoming link's
// first message: the dialler's handshake with its challenge, answered with a
// challenge of ours and nothing that proves the secret.
void PeerLink::onHandshake(const QJsonObject &message)
{
    m_theirs = message;
    const bool client = message.value(QStringLiteral("role")).toString() == QLatin1String("client");
    if (m_local.secret.isEmpty()) {
        m_owesHandshake = !m_outgoing && !client;
        accept(client && !m_outgoing ? State::Client : State::Peer);
        return;
    }
    if (client) {
        reject(QStringLiteral("client-without-proof"));
        return;
    }
    m_theirChallenge = message.value(ChallengeKey).toString();
    if (m_theirChallenge.isEmpty()) {
        reject(QStringLiteral("no-challenge"));
        return;
    }
    m_ourChallenge = PeerProof::newChallenge();
    m_state = State::AwaitingProof;
    m_socket->sendTextMessage(linkText({{PeerMessageKey::Type, ChallengeType},
                                       {PeerMessageKey::From, m_local.id},
                                       {ChallengeKey, m_ourChallenge}}));
}

// An outgoing link with a secret: the listener's challenge, answered with our
// proof over both challenges; the listener's handshake and proof follow.
void PeerLink::onChallenge(const QJsonObject &message)
{
    m_theirChallenge = message.value(ChallengeKey).toString();
    m_theirId = message.value(PeerMessageKey::From).toString();
    if (message.value(PeerMessageKey::Type).toString() != ChallengeType || m_theirId.isEmpty() ||
        m_theirChallenge.isEmpty()) {
        reject(QStringLiteral("unproven"));
        return;
    }
    m_state = State::AwaitingProof;
    m_socket->sendTextMessage(linkText({{PeerMessageKey::Type, ProofType},
                                       {PeerMessageKey::From, m_local.id},
                                       {LinkProofKey, PeerProof::answer(m_local.secret, PeerProof::Role::Initiator,
                                                                    m_ourChallenge, m_theirChallenge, m_local.id)}}));
}

// With a secret, the other end's proof: on an incoming link the dialler's
// (only then is ours sent, with our handshake), on an outgoing one the
// listener's handshake that carries it.
void PeerLink::onProof(const QJsonObject &message)
{
    if (m_outgoing) {
        const QString from = message.value(PeerMessageKey::From).toString();
        if (!isHandshake(message) || from != m_theirId ||
            !PeerProof::verify(m_local.secret, PeerProof::Role::Responder, m_ourChallenge, m_theirChallenge, from,
                               message.value(LinkProofKey).toString())) {
            reject(QStringLiteral("unproven"));
            return;
        }
        m_theirs = message;
        accept(State::Peer);
        return;
    }
    const QString from = m_theirs.value(PeerMessageKey::From).toString();
    if (message.value(PeerMessageKey::Type).toString() != ProofType ||
        message.value(PeerMessageKey::From).toString() != from ||
        !PeerProof::verify(m_local.secret, PeerProof::Role::Initiator, m_theirChallenge, m_ourChallenge, from,
                           message.value(LinkProofKey).toString())) {
        reject(QStringLiteral("unproven"));
        return;
    }
    m_owesHandshake = true;
    m_owedProof = {{LinkProofKey, PeerProof::answer(m_local.secret, PeerProof::Role::Responder, m_theirChallenge,
                                                m_ourChallenge, m_local.id)}};
    accept(State::Peer);
}

void PeerLink::accept(State role)
{
    m_state = role;
    Q_EMIT accepted(this);
}

void PeerLink::reject(const QString &reason)
{
    m_state = State::Rejected;
    Q_EMIT rejected(this, reason);
}
