#include "mqttclient.h"

#include <QSocketNotifier>

#include <mosquitto.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr int HousekeepingMs = 250;
// Where Debian keeps the system's trusted certificates.
const char *const SystemCaPath = "/etc/ssl/certs";

MqttClient::ClientError connackError(int rc)
{
    switch (rc) {
    case 1:
        return MqttClient::InvalidProtocolVersion;
    case 2:
        return MqttClient::IdRejected;
    case 3:
        return MqttClient::ServerUnavailable;
    case 4:
        return MqttClient::BadUsernameOrPassword;
    case 5:
        return MqttClient::NotAuthorized;
    default:
        return MqttClient::UnknownError;
    }
}

QString libraryError(int rc)
{
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttClient::MqttClient(QObject *parent) : QObject(parent)
{
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
    m_housekeeping.setInterval(HousekeepingMs);
    connect(&m_housekeeping, &QTimer::timeout, this, [this] {
        // Reading here as well picks up what a TLS layer already holds decrypted.
        step([this] {
            const int rc = mosquitto_loop_misc(m_handle);
            return rc != MOSQ_ERR_SUCCESS ? rc : mosquitto_loop_read(m_handle, 1);
        });
    });
}

MqttClient::~MqttClient()
{
    unwatchSocket();
    releaseHandle();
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
    mosquitto_int_option(m_handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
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
            setError(TransportInvalid, QStringLiteral("TLS not set up: %1").arg(libraryError(rc)));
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
    if (!ensureHandle()) {
        setState(Disconnected);
        return;
    }
    const QByteArray user = m_username.toUtf8();
    const QByteArray password = m_password.toUtf8();
    mosquitto_username_pw_set(m_handle, user.isEmpty() ? nullptr : user.constData(),
                              user.isEmpty() ? nullptr : password.constData());
    const QByteArray host = m_host.toUtf8();
    int rc = MOSQ_ERR_SUCCESS;
    step([&] {
        rc = mosquitto_connect_async(m_handle, host.constData(), m_port, m_keepAlive);
        return MOSQ_ERR_SUCCESS;
    });
    if (rc != MOSQ_ERR_SUCCESS) {
        setError(TransportInvalid, libraryError(rc));
        connectionLost();
        return;
    }
    watchSocket();
}

void MqttClient::disconnectFromHost()
{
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
    if (!m_handle)
        return;
    const int rc = work();
    handleEvents();
    if (m_state == Disconnected || !m_handle)
        return;
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_PENDING) {
        setError(TransportInvalid, libraryError(rc));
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
        for (const auto &event : events)
            event();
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
    unwatchSocket();
    if (m_handle)
        mosquitto_disconnect(m_handle);
    m_events.clear();
    setState(Disconnected);
}

void MqttClient::onConnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    client->m_events << [client, rc] {
        if (rc == 0) {
            client->setError(NoError, QString());
            client->setState(Connected);
            return;
        }
        client->setError(connackError(rc), QString::fromUtf8(mosquitto_connack_string(rc)));
        client->connectionLost();
    };
}

void MqttClient::onDisconnect(mosquitto *, void *self, int rc)
{
    auto *client = static_cast<MqttClient *>(self);
    client->m_events << [client, rc] {
        if (client->m_state == Disconnected)
            return;
        if (rc != 0)
            client->setError(TransportInvalid, libraryError(rc));
        client->connectionLost();
    };
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    const QString topic = QString::fromUtf8(message->topic);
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
