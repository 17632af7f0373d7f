#pragma once

#include "services/syncdb/ilocalsyncdbservice.h"
#include "services/syncdb/localsynctransports.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

// A terminal's report as a transport hands it on: heard from now, online,
// with `realId` as both its user ids.
LocalDevice reportedDevice(const QString &name, const QString &uuid, const QString &type, int realId,
                           bool master = false);

// A peer transport that sends nothing: a test raises its signals by hand and
// reads what the facade asked of it.
class FakeLocalTransport : public ILocalSyncDbService
{
    Q_OBJECT
public:
    FakeLocalTransport(QString type, AppEnv *env, QObject *parent) : ILocalSyncDbService(env, parent), type(std::move(type)) {}

    bool isConnected() const override { return connected; }
    // Changes the connection state and says so.
    void setConnected(bool value)
    {
        connected = value;
        Q_EMIT connectedChanged();
    }

    // Records the flow asked for while connected; its request id is "run-<n>".
    QString sendRunFlow(const QString &flowName, const QJsonObject &args) override
    {
        if (!connected)
            return {};
        askedFlows << qMakePair(flowName, args);
        return QStringLiteral("run-%1").arg(askedFlows.size());
    }

    QString type;
    bool connected = false;
    QList<QPair<QString, QJsonObject>> askedFlows;
    int runs = 0;
    int stops = 0;
    int forcedSyncs = 0;

public Q_SLOTS:
    void run() override { ++runs; }
    void stop() override { ++stops; }
    void forceSync() override { ++forcedSyncs; }
};

// Makes the facade build fake transports (of any type it asks for) while it
// lives, and keeps them; the built-in transports come back afterwards.
class FakeLocalTransports
{
public:
    FakeLocalTransports();
    ~FakeLocalTransports();
    FakeLocalTransports(const FakeLocalTransports &) = delete;
    FakeLocalTransports &operator=(const FakeLocalTransports &) = delete;

    // Every transport made so far, oldest first; null once deleted.
    QList<QPointer<FakeLocalTransport>> made;
    // The last one made.
    FakeLocalTransport *last() const { return made.isEmpty() ? nullptr : made.last().data(); }

private:
    LocalSyncTransportFactory m_previous;
};
