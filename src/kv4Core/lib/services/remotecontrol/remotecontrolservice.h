#pragma once

#include "shared/contracts/iservice.h"
#include "services/env/remotecontrolconfig.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class AppEnv;
class QNetworkReply;
class QUdpSocket;
class QWebSocket;
class QWindow;
class RemoteInput;

// Remote support: shows the terminal's window to the support's server and
// lets it operate the window. Nothing starts it with the terminal; `run`
// starts it on request. It reads "remote-control-config", asks "host" for a
// room (POST "/v1/rooms" with "Bearer <token>"), then sends the window as
// JPEG frames over a WebSocket to the same server ("type_connection"
// "websocket") or in UDP datagrams to "udp_port" ("udp"), and turns the JSON
// input events it gets back into mouse and key events of the window.
//
// Remote input is a control channel: the service stays off unless "enabled"
// is set and the token is one of the terminal's own (not empty, not the
// built-in default record's). The token and the room's key are never logged.
//
// UDP frames are cut into datagrams of at most `MaxUdpPayload` bytes, each
// led by "KVRC", version 1, the room id's length (one byte) and the room id,
// the frame number (4 bytes), the piece's index and the piece count (2 bytes
// each), big-endian. UDP input events come only from the server's address and
// port and carry the room's "key".
class RemoteControlService : public IService
{
    Q_OBJECT
public:
    enum class State { Off, Requesting, Streaming };
    static constexpr int DefaultFrameIntervalMs = 200;
    static constexpr int MaxUdpPayload = 60000;

    explicit RemoteControlService(AppEnv *env, QObject *parent = nullptr);
    ~RemoteControlService() override;

    // The window shown; without one, the focused window or else the first visible one.
    void setWindow(QWindow *window);
    void setFrameInterval(int ms);
    State state() const { return m_state; }

    // Why `run` would refuse the configuration: "disabled", "default-token",
    // "bad-host", "bad-transport"; empty when it would start.
    static QString refusal(const RemoteControlConfig &config);

Q_SIGNALS:
    // Frames go out to the room.
    void streaming();
    // The session ended or never began: "stopped", a refusal of `refusal`,
    // "no-window", "room-failed", "connection-lost".
    void finished(QString reason);

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    void requestRoom(const RemoteControlConfig &config);
    void onRoom(QNetworkReply *reply, quint64 session);
    void openWebSocket();
    void openUdp();
    void startStreaming();
    void sendFrame();
    void sendUdpFrame(const QByteArray &jpeg);
    void onUdpReadyRead();
    void onInput(const QByteArray &json, bool needsKey);
    void end(const QString &reason);
    QWindow *window() const;

    AppEnv *m_env;
    RemoteControlConfig m_config;
    State m_state = State::Off;
    quint64 m_session = 0;
    QString m_room;
    QByteArray m_key;
    QTimer m_frameTimer;
    // Of the last frame sent, to send an unchanged window only once; 0 for none.
    size_t m_lastFrameHash = 0;
    quint32 m_frameNumber = 0;
    // The window set, held as its QObject so this header needs no GUI header.
    QPointer<QObject> m_window;
    QWebSocket *m_webSocket = nullptr;
    QUdpSocket *m_udp = nullptr;
    std::unique_ptr<RemoteInput> m_input;
};
