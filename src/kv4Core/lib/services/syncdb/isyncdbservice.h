#pragma once

#include "shared/contracts/iservice.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

class AppEnv;

// A synchronisation service: it reports its first finished cycle, each table
// it is about to apply and has applied, and the end of every cycle. The core
// starts, stops, forces and observes every one of them alike.
class ISyncDBService : public IService
{
    Q_OBJECT
public:
    explicit ISyncDBService(AppEnv *env, QObject *parent = nullptr) : IService(parent), env(env) {}

    // Whether the service has the connection it synchronises through.
    virtual bool isConnected() const = 0;
    // One request over the service's channel. By default nothing is sent and
    // the future already holds one empty object.
    virtual QFuture<QJsonObject> httpRequestFuture(const QJsonObject &request);

    // Not owned.
    AppEnv *env = nullptr;
    // Consulted before the service sends journal rows on its own.
    bool sendEnabled = true;

Q_SIGNALS:
    void firstSyncFinished();
    // The local table whose incoming rows are applied next.
    void tableSyncing(QString text);
    void tableSynced(QString table);
    // How much of the incoming data has been applied, in percent, while a
    // large download is under way.
    void syncProgress(int percent);
    void syncFinished();
    void updateEnvEntity(QString table);

public Q_SLOTS:
    // A synchronisation at once instead of at the next scheduled one.
    virtual void forceSync() {}
};
