#pragma once

#include "shared/contracts/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

// The terminal's account with the back office: the way the flows and the core
// reach its login requests. `logged` announces every successful login, online
// or offline.
class IPointService : public IService
{
    Q_OBJECT
public:
    explicit IPointService(QObject *parent = nullptr) : IService(parent) {}

    // The token reply, or an empty object after an offline login; fails when the
    // back office rejects the terminal.
    virtual QFuture<QJsonObject> requestToken(const QString &domain) = 0;
    // The registration reply of a new terminal.
    virtual QFuture<QJsonObject> requestRegistration(const QString &domain) = 0;
    // Asks the back office to stop synchronising this terminal.
    virtual QFuture<QJsonObject> syncOff() = 0;
    // Uploads the terminal's databases and fiscal-register logs for support.
    virtual QFuture<QJsonObject> requestSendDb() = 0;
    // {"ping": milliseconds from sending to the back office's answer}.
    virtual QFuture<QJsonObject> requestPing() = 0;
    virtual bool isLogged() const = 0;
    virtual void setHttps(bool https) = 0;
    virtual void setIgnoreSslErrors(bool ignore) = 0;

Q_SIGNALS:
    void logged();
};
