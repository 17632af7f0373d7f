#pragma once

#include "services/syncdb/isyncdbservice.h"

class AppEnv;
class KVAPI;

// The synchronisation with the back office. This edition's shell only needs
// its interface so far: the exchange itself is not built yet, so `run` starts
// nothing and no cycle is ever reported.
class BackSyncDBService : public ISyncDBService
{
    Q_OBJECT
    Q_PROPERTY(bool waitingFirstSync READ waitingFirstSync NOTIFY waitingFirstSyncChanged)
public:
    BackSyncDBService(AppEnv *env, KVAPI *api, QObject *parent = nullptr);

    bool waitingFirstSync() const { return m_waitingFirstSync; }

Q_SIGNALS:
    void syncError(QString error);
    void timeout(int sec);
    void httpSyncFinished();
    void waitingFirstSyncChanged();

public Q_SLOTS:
    void update() {}
    void run() override {}
    void stop() override {}
    void forceSync() override {}

private:
    AppEnv *m_env = nullptr;
    KVAPI *m_api = nullptr;
    bool m_waitingFirstSync = true;
};
