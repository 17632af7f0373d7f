#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

// A connection to one MQTT broker, driven entirely from the thread it lives on:
// the socket is watched by socket notifiers and the protocol's housekeeping
// (keep-alive pings, retries) runs on a timer, so every signal is raised there
// and no thread of the library is started. Outgoing QoS 1 messages the library
// has taken stay with it until the broker acknowledges them, also across a
// reconnection of the same client.
//
// It speaks MQTT 5, so that it can tell the broker the largest packet it takes
// (a broker holds back what is larger: it never reaches this process) and how
// long a kept session outlives a disconnection. The library sends those only
// with a connection it makes blocking (name lookup and TCP connect), so that
// step runs on a thread of its own, in either version, and hands the
// connection back here; a client that goes, disconnects or gives up meanwhile
// leaves the handle to that thread, which frees it. A broker that refuses
// MQTT 5 is spoken to in MQTT 3.1.1 at once, within the same connection
// attempt, and MQTT 5 is tried again at the next one. In MQTT 3.1.1 the broker
// is told no bound: a message larger than the maximum packet size is dropped
// here, uncopied, and reported by its size. A connection not made within the
// connect timeout (a port that drops connection attempts, a broker that never
// answers) is given up with an error that says so.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    enum ClientState { Disconnected, Connecting, Connected };
    Q_ENUM(ClientState)
    enum ClientError {
        NoError,
        InvalidProtocolVersion,
        IdRejected,
        ServerUnavailable,
        BadUsernameOrPassword,
        NotAuthorized,
        TransportInvalid,
        ProtocolViolation,
        UnknownError,
        // No connection within the connect timeout.
        TimedOut,
        // The broker let another client with the same client id take the session over.
        TakenOver
    };
    Q_ENUM(ClientError)
    static constexpr int ConnectTimeoutMs = 15000;

    explicit MqttClient(QObject *parent = nullptr);
    ~MqttClient() override;

    void setHostname(const QString &host) { m_host = host; }
    QString hostname() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    void setUsername(const QString &name) { m_username = name; }
    void setPassword(const QString &password) { m_password = password; }
    // Empty: the broker names the client and keeps no session for it.
    void setClientId(const QString &id) { m_clientId = id; }
    // Whether the broker drops the session (subscriptions, queued messages) on disconnection.
    void setCleanSession(bool clean) { m_cleanSession = clean; }
    // How long the broker keeps a session that is not clean after a disconnection.
    void setSessionExpiry(quint32 seconds) { m_sessionExpiry = seconds; }
    // The largest packet this client takes from the broker; 0 tells none.
    void setMaximumPacketSize(quint32 bytes) { m_maximumPacketSize = bytes; }
    // Whether the connection made or being made speaks MQTT 5 (false after the broker refused it).
    bool speaksVersion5() const { return m_handleVersion5; }
    // How long a connection may take, from the name lookup to the broker's answer.
    void setConnectTimeout(int ms) { m_connectTimeout.setInterval(ms); }
    // TLS with the peer verified against `caFile`, or the system's certificates when it is empty.
    void setTls(bool on, const QString &caFile = QString());
    void setKeepAlive(int seconds) { m_keepAlive = seconds; }

    ClientState state() const { return m_state; }
    ClientError error() const { return m_error; }
    // What went wrong last, in words (never a credential).
    QString errorText() const { return m_errorText; }

    // Starts a connection with the settings above; nothing while not disconnected.
    void connectToHost();
    void disconnectFromHost();
    // Subscribes while connected; false when the request could not be sent.
    bool subscribe(const QString &filter, int qos);
    // The message id, or -1 when the library refused it (not connected, bad topic).
    int publish(const QString &topic, const QByteArray &payload, int qos = 0, bool retain = false);

Q_SIGNALS:
    void stateChanged(MqttClient::ClientState state);
    void errorChanged(MqttClient::ClientError error);
    void messageReceived(const QByteArray &payload, const QString &topic);
    // A message over the maximum packet size (only the broker of MQTT 3.1.1 sends one) was dropped.
    void messageTooLarge(const QString &topic, qint64 bytes);
    // The broker acknowledged the message with this id.
    void messageSent(int id);
    // The broker granted a subscription asked for: from now on what is
    // published on its filter reaches this client. A refused one says nothing.
    void subscribed();

private:
    struct Attempt;

    bool ensureHandle();
    // Connects with the handle's version (MQTT 5 with its properties), on a thread of its own.
    void startAttempt();
    // The connection of the thread came back with the library's `rc`, and `text` when it failed.
    void attemptEnded(const std::shared_ptr<Attempt> &attempt, int rc, const QString &text);
    // Leaves the connection under way on its thread to that thread, which frees the handle.
    void abandonAttempt();
    // The connection was not made within the connect timeout.
    void connectTimedOut();
    void releaseHandle();
    void watchSocket();
    void unwatchSocket();
    // Runs one step of the library and then what its callbacks reported.
    void step(const std::function<int()> &work);
    void handleEvents();
    void setState(ClientState state);
    void setError(ClientError error, const QString &text);
    // Closes what is left of the connection and reports the disconnected state.
    void connectionLost();

    // A refusal of MQTT 5 by the broker: the attempt goes on in MQTT 3.1.1.
    bool fallBack(ClientError error);

    static void onConnect(mosquitto *, void *self, int rc);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);

    QString m_host;
    quint16 m_port = 1883;
    QString m_username;
    QString m_password;
    QString m_clientId;
    bool m_cleanSession = true;
    bool m_tls = false;
    QString m_caFile;
    int m_keepAlive = 60;
    quint32 m_sessionExpiry = 0;
    quint32 m_maximumPacketSize = 0;
    // Whether the attempt under way (or the next one) speaks MQTT 5.
    bool m_tryVersion5 = true;

    mosquitto *m_handle = nullptr;
    // The settings the handle was made with; other ones need a new handle.
    QString m_handleId;
    bool m_handleClean = true;
    bool m_handleTls = false;
    QString m_handleCaFile;
    // The version of the connection made or being made with it.
    bool m_handleVersion5 = true;
    // The connection being made on its thread: the handle is that thread's until it ends.
    std::shared_ptr<Attempt> m_attempt;

    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_housekeeping;
    QTimer m_connectTimeout;
    ClientState m_state = Disconnected;
    ClientError m_error = NoError;
    QString m_errorText;
    // What the library's callbacks reported during the current step.
    QList<std::function<void()>> m_events;
    bool m_stepping = false;
};
