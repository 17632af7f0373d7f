#pragma once

#include "networkexception.h"

// An error reply of the back office: its JSON body carries an API code
// ("code", above 1000) and a text for the user ("message").
class KVAPIException : public NetworkException
{
public:
    KVAPIException(QNetworkReply::NetworkError error, const QJsonObject &body, int httpStatus)
        : NetworkException(error, httpStatus, body), apiBody(body) {}

    void raise() const override { throw *this; }
    KVAPIException *clone() const override { return new KVAPIException(*this); }

    QString text() const override;
    QString description() const override;

    // The API code: 500 when "code" is null, 0 when it is missing or not a whole number.
    int code() const;
    // The body carries a numeric API code above 1000.
    bool hasApiCode() const;
    // The back office refused the terminal: an API code, or status 401, 403 or 422.
    bool isRejected() const;
    // The terminal is refused access: point inactive (1010), terminal off (1011),
    // or a refusing status without an API code.
    bool isAccessRejected() const;

    QJsonObject apiBody;
};
