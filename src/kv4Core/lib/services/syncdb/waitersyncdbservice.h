#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class LogicService;
class WebSocketClient;

// The synchronisation of the waiter edition ("wt"): a client connection to one
// server terminal whose signals it passes on, and the way to ask that server to
// run flows. With the waiter host "demodata" it needs no network: the
// synchronisation is reported finished 500 ms after `run`. In every other
// edition `run` does nothing.
class WaiterSyncDBService : public ILocalSyncDbService
{
    Q_OBJECT
public:
    WaiterSyncDBService(AppEnv *env, LogicService *logic, QObject *parent = nullptr);
    ~WaiterSyncDBService() override;

    // True in demo mode; otherwise whether the client is connected.
    bool isConnected() const override;

    // Asks the server to run a flow; the answer comes as `flowResult`. Without
    // a client (demo mode, or not running) an "error" answer saying the server
    // cannot be reached comes instead, after the caller has returned.
    void requestFlow(const QString &flowName, const QJsonObject &args);
    // To the server while the client is connected; empty otherwise.
    QString sendRunFlow(const QString &flowName, const QJsonObject &args) override;
    // Asks the server for its tables, while the client is connected.
    void requestInitDb();

    // The running client; null when stopped or in demo mode.
    WebSocketClient *client() const { return m_client; }

public Q_SLOTS:
    void run() override;
    void stop() override;

private:
    bool demoMode() const;
    void onClientConnectedChanged();

    QPointer<WebSocketClient> m_client;
    LogicService *m_logic = nullptr;
    bool m_everConnected = false;
    QTimer m_demoTimer;
};
