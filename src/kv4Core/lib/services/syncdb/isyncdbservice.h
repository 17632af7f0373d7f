#pragma once

#include "appcore/iservice.h"

#include <QString>

// A synchronisation service: it reports its first finished cycle, each table
// it is about to apply and has applied, and the end of every cycle.
class ISyncDBService : public IService
{
    Q_OBJECT
public:
    explicit ISyncDBService(QObject *parent = nullptr) : IService(parent) {}

Q_SIGNALS:
    void firstSyncFinished();
    // The local table whose incoming rows are applied next.
    void tableSyncing(QString text);
    void tableSynced(QString table);
    void syncFinished();
    void updateEnvEntity(QString table);

public Q_SLOTS:
    virtual void forceSync() = 0;
};
