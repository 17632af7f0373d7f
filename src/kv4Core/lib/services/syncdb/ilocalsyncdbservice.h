#pragma once

#include "shared/contracts/flowresult.h"
#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "services/syncdb/isyncdbservice.h"
#include "services/syncdb/localdevice.h"
#include "services/syncdb/shared/peersynchealth.h"

#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QSharedPointer>

// The synchronisation between the terminals of one sales point.
class ILocalSyncDbService : public ISyncDBService
{
    Q_OBJECT
public:
    explicit ILocalSyncDbService(AppEnv *env, QObject *parent = nullptr);

    // Asks the terminal that runs flows for this one (the master, or the
    // waiter's server) to run a flow; its answer comes as `flowResult` carrying
    // the returned request id. Empty when there is no such terminal to ask.
    virtual QString sendRunFlow(const QString &flowName, const QJsonObject &args);

Q_SIGNALS:
    // Another terminal asks this one to run a flow; the answer goes to `promise`.
    void runFlow(QString flowName, QJsonObject args, QSharedPointer<QPromise<FlowResult>> promise);
    void flowResult(QJsonObject obj);
    // The run asked with `requestId` will not be answered: the connection to
    // the terminal asked went away, or this one stopped.
    void flowRunLost(QString requestId);
    void masterChanged(bool iAmMaster);
    void connectedChanged();
    void needBackSync(QJsonObject body);
    // A peer terminal reported itself; `device` is its current record.
    void heartbitDevice(LocalDevice device);
    void deviceDisconnected(QString uuid);
    void kktTasksAssigned(QList<KktTask> tasks);
    void printerTasksAssigned(QList<PrinterTask> tasks);
    // Raised only by the transports that have them; the facade passes every one on.
    // The transport could not connect; `error` of the facade.
    void connectionError(QString title, QString message);
    // A peer cannot be heard for `cause` (PeerSyncHealth::report), or was heard
    // from: what the transport refuses and takes, for staff to see.
    void peerUnheard(PeerSyncHealth::Cause cause, QString peer);
    void peerHeard(QString peer);
    // The general shift was opened, or closed, by rows a peer sent.
    void generalShiftOpen();
    void generealShiftClose();
};
