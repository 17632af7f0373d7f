#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QString>

// A dialler of a terminal's peer port that sends one large binary frame first:
// once its WebSocket upgrade is answered it sends the frame's header, which
// declares `frameBytes`, and then the payload a chunk at a time, as fast as
// the connection takes it. The far end therefore sees the header at once,
// however large the frame and however busy the machine, and this side never
// prepares more than a chunk: what a link costs until it closes is read from
// `payloadSent()`, not from a clock. Over TLS with `secret` it proves the
// point's key in the name `identity` first, as a terminal of the point does.
class LargeFrameDialler : public QObject
{
public:
    LargeFrameDialler(quint16 port, qint64 frameBytes, const QByteArray &secret = {}, const QString &identity = {});

    // The far end answered the upgrade: the link was taken as a WebSocket.
    bool upgraded() const { return m_upgraded; }
    // The connection ended (closed by either side or failed).
    bool ended() const { return m_ended; }
    // The payload bytes handed to the connection until it ended.
    qint64 payloadSent() const { return m_sent; }
    // Milliseconds from the header's sending to the end (-1 before either).
    qint64 closedAfterMs() const { return m_closedAfterMs; }

    static constexpr qint64 ChunkBytes = 64 * 1024;

private:
    void sendUpgrade();
    void onReadyRead();
    void sendHeader();
    // Writes chunks while less than one waits to be written.
    void feed();
    void end();

    QSslSocket m_socket;
    quint16 m_port;
    qint64 m_frameBytes;
    QByteArray m_answer;
    QByteArray m_chunk;
    QElapsedTimer m_sinceHeader;
    bool m_upgraded = false;
    bool m_ended = false;
    qint64 m_sent = 0;
    qint64 m_closedAfterMs = -1;
};
