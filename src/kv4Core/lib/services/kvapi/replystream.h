#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>

#include <functional>

// Takes the body of a successful reply piece by piece as it arrives, so that
// the client never holds it whole. Called on the main thread; what it does
// with the pieces (and on which thread) is its own affair.
class ReplyStream
{
public:
    virtual ~ReplyStream() = default;

    // Before the first piece: the body's coding as the reply names it (empty
    // when it names none) and its announced length (-1 when unknown).
    virtual void begin(const QByteArray &encoding, qint64 announcedBytes) = 0;
    virtual void append(const QByteArray &piece) = 0;
    // Whether it takes more now. While it does not, the bytes stay with the
    // connection, which then waits, until `resume` (set once, before the first
    // piece) is called on the main thread.
    virtual bool wantsMore() const = 0;
    virtual void setResume(std::function<void()> resume) = 0;
    // Whether it has given up on the reply (the body passed what it takes):
    // the transfer is then let go, and `finish` tells why. It calls `resume`
    // once it gives up, so that the transfer hears of it.
    virtual bool hasGivenUp() const = 0;
    // The whole body has arrived: the reply's object as the stream leaves it,
    // once every piece has been taken. Fails with the NetworkException of a
    // body that is not what was expected, or with what taking it threw.
    virtual QFuture<QJsonObject> finish() = 0;
    // The reply failed or is no longer wanted: nothing more is taken.
    virtual void abandon() = 0;
};
