#include "peerlink.h"

#include "services/syncdb/websocket/websocketmessagekeys.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace {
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
    limitIncoming(HandshakeBytes);
    // The link lives as long as its socket, which is let go by deleteLater.
    connect(socket, &QObject::destroyed, this, [this] {
        m_socket = nullptr;
        deleteLater();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &PeerLink::onText);
    // A frame over the limit makes the socket send its close frame and wait
    // for the other end's (seconds, and over TLS not before all that came is
    // decrypted, the whole oversized frame with it); a link not accepted yet
    // is not kept that long, with whatever more comes: it ends as its close
    // begins, whichever side begins it.
    connect(socket, &QWebSocket::aboutToClose, this, &PeerLink::closedBeforeHandshake);
    connect(socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ClosingState)
            closedBeforeHandshake();
    });
    // A TLS record that fails its check (changed, added, played again or cut)
    // ends the TLS session: the link ends at once, whatever state it is in.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError error) {
                if (m_socket && (error == QAbstractSocket::SslInternalError ||
                                 error == QAbstractSocket::SslInvalidUserDataError))
                    m_socket->abort();
            });
    if (outgoing)
        connect(socket, &QWebSocket::connected, this, &PeerLink::onConnected);
    QTimer::singleShot(handshakeTimeoutMs, this, [this] {
        // With a secret, a dialled end that never finished the TLS handshake.
        if (m_local.secret && m_state == State::Opening)
            reject(QStringLiteral("unanswered"));
        else if (m_state != State::Peer && m_state != State::Client && m_state != State::Rejected)
            reject(QStringLiteral("handshake-timeout"));
    });
}

bool PeerLink::isRefusal(const QString &reason)
{
    return reason == QLatin1String("unanswered") || reason == QLatin1String("not-the-proven-end") ||
           reason == QLatin1String("client-without-proof");
}

void PeerLink::closedBeforeHandshake()
{
    if (m_state != State::Opening && m_state != State::AwaitingHandshake)
        return;
    const bool crossed = m_outgoing && m_socket && m_socket->closeReason() == crossedReason();
    reject(crossed ? crossedReason() : QStringLiteral("closed-before-handshake"));
}

void PeerLink::limitIncoming(qint64 bytes)
{
    m_socket->setMaxAllowedIncomingFrameSize(quint64(bytes));
    m_socket->setMaxAllowedIncomingMessageSize(quint64(bytes));
}

void PeerLink::sendHandshake()
{
    m_socket->sendTextMessage(linkText(m_local.handshake()));
}

void PeerLink::onConnected()
{
    m_state = State::AwaitingHandshake;
    sendHandshake();
}

void PeerLink::answerHandshake()
{
    sendHandshake();
}

void PeerLink::onText(const QString &text)
{
    switch (m_state) {
    case State::Peer:
    case State::Client:
        Q_EMIT message(this, text);
        return;
    case State::AwaitingHandshake: {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        if (isHandshake(object))
            onHandshake(object);
        return;
    }
    case State::Opening:
    case State::Rejected:
        return;
    }
}

// The other end's handshake. A dial made for a named peer takes only that
// peer. With a secret it must name the end the TLS handshake proved, and a
// client (which holds no key) is refused.
void PeerLink::onHandshake(const QJsonObject &message)
{
    m_theirs = message;
    if (m_outgoing && !m_dialledFor.isEmpty() && message.value(PeerMessageKey::From).toString() != m_dialledFor) {
        reject(QStringLiteral("not-the-dialled-peer"));
        return;
    }
    const bool client = message.value(QStringLiteral("role")).toString() == QLatin1String("client");
    if (m_local.secret) {
        if (client) {
            reject(QStringLiteral("client-without-proof"));
            return;
        }
        if (m_provenId.isEmpty() || message.value(PeerMessageKey::From).toString() != m_provenId) {
            reject(QStringLiteral("not-the-proven-end"));
            return;
        }
    }
    m_owesHandshake = !m_outgoing && !client;
    accept(client && !m_outgoing ? State::Client : State::Peer);
}

void PeerLink::accept(State role)
{
    m_state = role;
    limitIncoming(m_local.maxMessageBytes);
    Q_EMIT accepted(this);
}

void PeerLink::reject(const QString &reason)
{
    // A link whose socket is gone is on its way out already: it was let go
    // (by the owner's own sweep, say) and tells nobody anything more.
    if (!m_socket)
        return;
    m_state = State::Rejected;
    Q_EMIT rejected(this, reason);
}
