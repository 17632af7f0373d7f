#include "peerlink.h"

#include "services/syncdb/websocket/peerproof.h"
#include "services/syncdb/websocket/websocketmessagekeys.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace {
const QString ChallengeKey = QStringLiteral("challenge");
const QString ProofKey = QStringLiteral("proof");
// The outgoing side's answer to the incoming side's challenge.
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
        else if (isHandshake(object))
            onHandshake(object);
        return;
    }
    case State::Opening:
    case State::Rejected:
        return;
    }
}

void PeerLink::onHandshake(const QJsonObject &message)
{
    m_theirs = message;
    const QString theirChallenge = message.value(ChallengeKey).toString();
    if (m_outgoing) {
        const QString from = message.value(PeerMessageKey::From).toString();
        if (!m_local.secret.isEmpty()) {
            if (!PeerProof::verify(m_local.secret, PeerProof::Role::Responder, m_ourChallenge, theirChallenge, from,
                                   message.value(ProofKey).toString())) {
                reject(QStringLiteral("unproven"));
                return;
            }
            m_socket->sendTextMessage(linkText({{PeerMessageKey::Type, ProofType},
                                               {PeerMessageKey::From, m_local.id},
                                               {ProofKey, PeerProof::answer(m_local.secret, PeerProof::Role::Initiator,
                                                                            m_ourChallenge, theirChallenge,
                                                                            m_local.id)}}));
        }
        accept(State::Peer);
        return;
    }
    if (message.value(QStringLiteral("role")).toString() == QLatin1String("client")) {
        if (m_local.secret.isEmpty())
            accept(State::Client);
        else
            reject(QStringLiteral("client-without-proof"));
        return;
    }
    if (m_local.secret.isEmpty()) {
        m_owesHandshake = true;
        accept(State::Peer);
        return;
    }
    // Prove the secret on the other side's challenge and set one of our own;
    // the peer is accepted once its proof has come.
    if (theirChallenge.isEmpty()) {
        reject(QStringLiteral("no-challenge"));
        return;
    }
    m_ourChallenge = PeerProof::newChallenge();
    m_state = State::AwaitingProof;
    sendHandshake({{ChallengeKey, m_ourChallenge},
                   {ProofKey, PeerProof::answer(m_local.secret, PeerProof::Role::Responder, theirChallenge,
                                                m_ourChallenge, m_local.id)}});
}

void PeerLink::onProof(const QJsonObject &message)
{
    const QString from = m_theirs.value(PeerMessageKey::From).toString();
    if (message.value(PeerMessageKey::Type).toString() != ProofType ||
        message.value(PeerMessageKey::From).toString() != from ||
        !PeerProof::verify(m_local.secret, PeerProof::Role::Initiator, m_theirs.value(ChallengeKey).toString(),
                           m_ourChallenge, from, message.value(ProofKey).toString())) {
        reject(QStringLiteral("unproven"));
        return;
    }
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
