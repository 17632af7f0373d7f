#pragma once

#include "appcore/flowresult.h"
#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "services/syncdb/isyncdbservice.h"

#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QSharedPointer>

// The synchronisation between the terminals of one sales point.
class ILocalSyncDbService : public ISyncDBService
{
    Q_OBJECT
public:
    explicit ILocalSyncDbService(QObject *parent = nullptr) : ISyncDBService(parent) {}

Q_SIGNALS:
    // Another terminal asks this one to run a flow; the answer goes to `promise`.
    void runFlow(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);
    void flowResult(QJsonObject obj);
    void masterChanged(bool iAmMaster);
    void connectedChanged();
    void needBackSync(QJsonObject body);
    void deviceDisconnected(QString uuid);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
};
