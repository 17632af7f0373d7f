#pragma once

#include "shared/appexception.h"

#include <QJsonObject>
#include <QNetworkReply>

// A back-office request that failed at the network or HTTP level, timed out,
// or whose reply could not be decoded. The fields never change after
// construction; handlers may read them directly.
class NetworkException : public AppException
{
public:
    // Program codes beside QNetworkReply::NetworkError.
    enum ProgramError : int {
        UnknownContentEncodingError = 5001,
        ReplyParseError = 5002,
        // The reply passed the size the client reads or inflates (KVAPI::MaxReplyBytes).
        ReplyTooLargeError = 5003,
    };

    NetworkException(int error, int httpStatus, const QJsonObject &body)
        : error(error), httpStatus(httpStatus), body(body) {}
    NetworkException(QNetworkReply::NetworkError error, int httpStatus, const QJsonObject &body)
        : NetworkException(int(error), httpStatus, body) {}

    void raise() const override { throw *this; }
    NetworkException *clone() const override { return new NetworkException(*this); }

    QString text() const override;
    QString description() const override { return {}; }

    // A failure worth retrying soon: the link dropped, timed out or was cancelled.
    bool isTransient() const;
    // The request's body was refused for its size (HTTP 413).
    static constexpr int RequestTooLargeStatus = 413;
    bool isRequestTooLarge() const { return httpStatus == RequestTooLargeStatus; }

    // A reply of the back office that is about this request alone (a 4xx other
    // than the refusals of access): it says nothing of whether the back office
    // can be reached. False when no reply arrived.
    bool isAnswerAboutRequest() const;

    int error;
    int httpStatus; // 1 when the raiser did not read the status
    QJsonObject body;
    // The status of the reply as it arrived, whatever `httpStatus` records; 0 when no reply head arrived.
    int replyStatus = 0;
};
