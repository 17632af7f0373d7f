#include "mqttclient.h"

#include <QSocketNotifier>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr int HousekeepingMs = 250;
// Where Debian keeps the system's trusted certificates.
const char *const SystemCaPath = "/etc/ssl/certs";

// A refusal in the terms of either version: MQTT 3.1.1's return codes, MQTT 5's reason codes.
MqttClient::ClientError connackError(int rc)
{
    switch (rc) {
    case 1:
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
        return MqttClient::InvalidProtocolVersion;
    case 2:
    case MQTT_RC_CLIENTID_NOT_VALID:
        return MqttClient::IdRejected;
    case 3:
    case MQTT_RC_SERVER_UNAVAILABLE:
    case MQTT_RC_SERVER_BUSY:
        return MqttClient::ServerUnavailable;
    case 4:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        return MqttClient::BadUsernameOrPassword;
    case 5:
    case MQTT_RC_NOT_AUTHORIZED:
    case MQTT_RC_BANNED:
        return MqttClient::NotAuthorized;
    default:
        return MqttClient::UnknownError;
    }
}

// The library's `rc` in words; `errnoValue` is the errno of the thread that
// got it, which the library's own text would read on whatever thread it is asked.
QString libraryError(int rc, int errnoValue)
{
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return QString::fromStdString(std::system_category().message(errnoValue));
    case MOSQ_ERR_EAI:
        return QStringLiteral("broker name not resolved: %1").arg(QString::fromUtf8(gai_strerror(errnoValue)));
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("the broker stopped answering (keep-alive time passed)");
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("connection lost");
    case MOSQ_ERR_TLS:
        return QStringLiteral("TLS failed (handshake or certificate check)");
    case MOSQ_ERR_PROTOCOL:
        return QStringLiteral("the broker broke the MQTT protocol");
    default:
        return QStringLiteral("%1 (library code %2)").arg(QString::fromUtf8(mosquitto_strerror(rc))).arg(rc);
    }
}

// What the broker's reason code (a CONNACK or a DISCONNECT) says, in words.
QString reasonText(int rc)
{
    return QString::fromUtf8(rc < 0x80 ? mosquitto_connack_string(rc) : mosquitto_reason_string(rc));
}

// The library sets up its TLS support for the whole process (an index into
// OpenSSL's per-connection data and a password-prompt method) inside the first
// TLS connection it makes, with no lock. Two first connections at once on two
// threads each set it up: one set-up is lost, and a connection whose index
// was overwritten meanwhile fails its certificate check. TLS connections
// therefore take turns until one has been set up; after that they run side by
// side. `connect` runs one connection of `handle`.
int connectInTurn(mosquitto *handle, bool tls, const std::function<int()> &connect)
{
    static std::mutex turn;
    static std::atomic<bool> tlsSetUp{false};
    if (!tls || tlsSetUp.load(std::memory_order_acquire))
        return connect();
    const std::lock_guard<std::mutex> guard(turn);
    const int rc = connect();
    // A connection that reached its TLS session has set the library up.
    if (mosquitto_ssl_get(handle))
        tlsSetUp.store(true, std::memory_order_release);
    return rc;
}

} // namespace

MqttClient::MqttClient(QObject *parent) : QObject(parent)
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    m_housekeeping.setInterval(HousekeepingMs);
    m_connectTimeout.setSingleShot(true);
    m_connectTimeout.setInterval(ConnectTimeoutMs);
    connect(&m_connectTimeout, &QTimer::timeout, this, &MqttClient::connectTimedOut);
    connect(&m_housekeeping, &QTimer::timeout, this, [this] {
        // Reading here as well picks up what a TLS layer already holds decrypted.
        step([this] {
            const int rc = mosquitto_loop_misc(m_handle);
            return rc != MOSQ_ERR_SUCCESS ? rc : mosquitto_loop_read(m_handle, 1);
        });
    });
}

// One connection made on its own thread. `owner` is cleared (under `lock`)
// when the client goes or gives the attempt up; the handle is freed with the
// attempt unless the client took it back.
struct MqttClient::Attempt
{
    ~Attempt()
    {
        if (!takenBack)
            mosquitto_destroy(handle);
    }
    std::mutex lock;
    MqttClient *owner = nullptr;
    mosquitto *handle = nullptr;
    bool takenBack = false;
};

MqttClient::~MqttClient()
{
    unwatchSocket();
    abandonAttempt();
    releaseHandle();
}

void MqttClient::abandonAttempt()
{
    if (!m_attempt)
        return;
    {
        const std::lock_guard<std::mutex> guard(m_attempt->lock);
        m_attempt->owner = nullptr;
    }
    m_attempt.reset();
    m_handle = nullptr;
    m_events.clear();
}

void MqttClient::setTls(bool on, const QString &caFile)
{
    m_tls = on;
    m_caFile = caFile;
}

bool MqttClient::ensureHandle()
{
    if (m_handle && (m_handleId != m_clientId || m_handleClean != m_cleanSession || m_handleTls != m_tls
                     || m_handleCaFile != m_caFile)) {
        unwatchSocket();
        releaseHandle();
    }
    if (m_handle)
        return true;
    const QByteArray id = m_clientId.toUtf8();
    const bool clean = id.isEmpty() || m_cleanSession;
    m_handle = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), clean, this);
    if (!m_handle) {
        setError(UnknownError, QStringLiteral("client not created"));
        return false;
    }
    mosquitto_connect_callback_set(m_handle, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_handle, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_handle, &MqttClient::onMessage);
    mosquitto_publish_callback_set(m_handle, &MqttClient::onPublish);
    mosquitto_subscribe_callback_set(m_handle, &MqttClient::onSubscribe);
    if (m_tls) {
        const QByteArray caFile = m_caFile.toLocal8Bit();
        const int rc = mosquitto_tls_set(m_handle, caFile.isEmpty() ? nullptr : caFile.constData(),
                                         caFile.isEmpty() ? SystemCaPath : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            releaseHandle();
            setError(TransportInvalid, QStringLiteral("TLS not set up: %1").arg(libraryError(rc, errno)));
            return false;
        }
    }
    m_handleId = m_clientId;
    m_handleClean = m_cleanSession;
    m_handleTls = m_tls;
    m_handleCaFile = m_caFile;
    return true;
}

void MqttClient::releaseHandle()
{
    if (!m_handle)
        return;
    mosquitto_disconnect(m_handle);
    mosquitto_destroy(m_handle);
    m_handle = nullptr;
    m_events.clear();
}

void MqttClient::connectToHost()
{
    if (m_state != Disconnected)
        return;
    setState(Connecting);
    m_connectTimeout.start();
    // Every attempt begins in MQTT 5: a broker that refused it may speak it by now.
    m_tryVersion5 = true;
    startAttempt();
}

void MqttClient::startAttempt()
{
    if (!ensureHandle()) {
        connectionLost();
        return;
    }
    // The same handle in either version: the messages it holds for the broker stay with it.
    m_handleVersion5 = m_tryVersion5;
    mosquitto_int_option(m_handle, MOSQ_OPT_PROTOCOL_VERSION, m_handleVersion5 ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    const QByteArray user = m_username.toUtf8();
    const QByteArray password = m_password.toUtf8();
    mosquitto_username_pw_set(m_handle, user.isEmpty() ? nullptr : user.constData(),
                              user.isEmpty() ? nullptr : password.constData());
    mosquitto_property *properties = nullptr;
    if (m_handleVersion5 && m_maximumPacketSize > 0)
        mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, m_maximumPacketSize);
    if (m_handleVersion5 && !m_handleClean && m_sessionExpiry > 0)
        mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, m_sessionExpiry);
    auto attempt = std::make_shared<Attempt>();
    attempt->owner = this;
    attempt->handle = m_handle;
    m_attempt = attempt;
    std::thread([attempt, properties, host = m_host.toUtf8(), port = int(m_port), keepAlive = m_keepAlive,
                 tls = m_handleTls]() mutable {
        int errnoValue = 0;
        const int rc = connectInTurn(attempt->handle, tls, [&] {
            const int result = mosquitto_connect_bind_v5(attempt->handle, host.constData(), port, keepAlive,
                                                         nullptr, properties);
            errnoValue = errno;
            return result;
        });
        mosquitto_property_free_all(&properties);
        const QString text = rc == MOSQ_ERR_SUCCESS ? QString() : libraryError(rc, errnoValue);
        const std::lock_guard<std::mutex> guard(attempt->lock);
        if (MqttClient *owner = attempt->owner)
            QMetaObject::invokeMethod(
                owner, [owner, attempt, rc, text] { owner->attemptEnded(attempt, rc, text); }, Qt::QueuedConnection);
    }).detach();
}

void MqttClient::attemptEnded(const std::shared_ptr<Attempt> &attempt, int rc, const QString &text)
{
    // Given up after it ended: its handle goes with it.
    if (attempt != m_attempt)
        return;
    attempt->takenBack = true;
    m_attempt.reset();
    if (rc != MOSQ_ERR_SUCCESS) {
        setError(TransportInvalid, text);
        connectionLost();
        return;
    }
    step([] { return MOSQ_ERR_SUCCESS; });
}

void MqttClient::connectTimedOut()
{
    if (m_state != Connecting)
        return;
    setError(TimedOut, QStringLiteral("no answer from %1:%2 within %3 s")
                           .arg(m_host)
                           .arg(m_port)
                           .arg(m_connectTimeout.interval() / 1000.0));
    connectionLost();
}

void MqttClient::disconnectFromHost()
{
    m_connectTimeout.stop();
    abandonAttempt();
    if (m_handle && m_socket >= 0)
        step([this] {
            mosquitto_disconnect(m_handle);
            return MOSQ_ERR_SUCCESS;
        });
    unwatchSocket();
    setState(Disconnected);
}

bool MqttClient::subscribe(const QString &filter, int qos)
{
    if (m_state != Connected)
        return false;
    const QByteArray topic = filter.toUtf8();
    int rc = MOSQ_ERR_SUCCESS;
    step([&] {
        rc = mosquitto_subscribe(m_handle, nullptr, topic.constData(), qos);
        return MOSQ_ERR_SUCCESS;
    });
    return rc == MOSQ_ERR_SUCCESS;
}

int MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    if (m_state != Connected)
        return -1;
    const QByteArray name = topic.toUtf8();
    int mid = -1;
    int rc = MOSQ_ERR_SUCCESS;
    step([&] {
        rc = mosquitto_publish(m_handle, &mid, name.constData(), int(payload.size()), payload.constData(), qos,
                               retain);
        return MOSQ_ERR_SUCCESS;
    });
    return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

void MqttClient::watchSocket()
{
    unwatchSocket();
    if (!m_handle || m_state == Disconnected)
        return;
    m_socket = mosquitto_socket(m_handle);
    if (m_socket < 0)
        return;
    m_readNotifier = std::make_unique<QSocketNotifier>(qintptr(m_socket), QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(qintptr(m_socket), QSocketNotifier::Write);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this,
            [this] { step([this] { return mosquitto_loop_read(m_handle, 1); }); });
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        step([this] {
            const int rc = mosquitto_loop_write(m_handle, 1);
            // A TLS handshake still under way moves on in the read step.
            return rc != MOSQ_ERR_SUCCESS || m_state != Connecting ? rc : mosquitto_loop_read(m_handle, 1);
        });
    });
    m_writeNotifier->setEnabled(mosquitto_want_write(m_handle));
    m_housekeeping.start();
}

void MqttClient::unwatchSocket()
{
    m_housekeeping.stop();
    m_socket = -1;
    // A notifier may be the one whose signal is being handled: it goes later.
    if (m_readNotifier) {
        m_readNotifier->setEnabled(false);
        m_readNotifier.release()->deleteLater();
    }
    if (m_writeNotifier) {
        m_writeNotifier->setEnabled(false);
        m_writeNotifier.release()->deleteLater();
    }
}

void MqttClient::step(const std::function<int()> &work)
{
    // A handle being connected on its thread is that thread's.
    if (!m_handle || m_attempt)
        return;
    const int rc = work();
    const int errnoValue = errno;
    handleEvents();
    // An event may have ended the connection or started a new attempt.
    if (m_state == Disconnected || !m_handle || m_attempt)
        return;
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_PENDING) {
        setError(TransportInvalid, libraryError(rc, errnoValue));
        connectionLost();
        return;
    }
    const int socket = mosquitto_socket(m_handle);
    if (socket < 0) {
        setError(TransportInvalid, QStringLiteral("socket closed"));
        connectionLost();
        return;
    }
    if (socket != m_socket)
        watchSocket();
    else if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_handle));
}

void MqttClient::handleEvents()
{
    while (!m_events.isEmpty()) {
        const QList<std::function<void()>> events = std::exchange(m_events, {});
        for (const auto &event : events) {
            event();
            // A new attempt began (the fall-back): the rest concerns the connection it replaced.
            if (m_attempt) {
                m_events.clear();
                return;
            }
        }
    }
}

void MqttClient::setState(ClientState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void MqttClient::setError(ClientError error, const QString &text)
{
    m_errorText = text;
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged(error);
}

void MqttClient::connectionLost()
{
    m_connectTimeout.stop();
    unwatchSocket();
    abandonAttempt();
    if (m_handle)
        mosquitto_disconnect(m_handle);
    m_events.clear();
    setState(Disconnected);
}

bool MqttClient::fallBack(ClientError error)
{
    if (error != InvalidProtocolVersion || !m_handleVersion5)
        return false;
    m_errorText += QStringLiteral(" (no MQTT 5: MQTT 3.1.1 now, with no maximum packet size told)");
    unwatchSocket();
    mosquitto_disconnect(m_handle);
    m_events.clear();
    m_tryVersion5 = false;
    startAttempt();
    return true;
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    client->m_events << [client, rc] {
        if (rc == 0) {
            client->m_connectTimeout.stop();
            client->setError(NoError, QString());
            client->setState(Connected);
            return;
        }
        const ClientError error = connackError(rc);
        client->setError(error, reasonText(rc));
        if (!client->fallBack(error))
            client->connectionLost();
    };
}

void MqttClient::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    const int errnoValue = errno;
    client->m_events << [client, rc, errnoValue] {
        if (client->m_state == Disconnected)
            return;
        // The library's own error, or the reason the broker gave (MQTT 5: 0x80 and above).
        if (rc == MQTT_RC_SESSION_TAKEN_OVER)
            client->setError(TakenOver, reasonText(rc));
        else if (rc != 0)
            client->setError(TransportInvalid, rc < 0x80 ? libraryError(rc, errnoValue) : reasonText(rc));
        client->connectionLost();
    };
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    const QString topic = QString::fromUtf8(message->topic);
    // Only a broker that was told no bound (MQTT 3.1.1) sends one: it is not copied.
    if (client->m_maximumPacketSize > 0 && quint32(message->payloadlen) > client->m_maximumPacketSize) {
        const qint64 bytes = message->payloadlen;
        client->m_events << [client, topic, bytes] { emit client->messageTooLarge(topic, bytes); };
        return;
    }
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    client->m_events << [client, payload, topic] { emit client->messageReceived(payload, topic); };
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    client->m_events << [client, mid] { emit client->messageSent(mid); };
}

void MqttClient::onSubscribe(mosquitto *, void *self, int, int count, const int *granted)
{
    auto *client = static_cast<MqttClient *>(self);
    // A filter the broker refused comes back with 0x80 in place of its QoS.
    if (std::any_of(granted, granted + count, [](int qos) { return qos >= 0x80; }))
        return;
    client->m_events << [client] { emit client->subscribed(); };
}
