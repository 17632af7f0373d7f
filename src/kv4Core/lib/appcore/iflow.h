#pragma once

#include "appcore/appservices.h"
#include "flows/flowrequest.h"

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class AppEnv;

// One named business operation, created per dispatch and run once. It is
// given its request only as a FlowRequest of the keys its class declares
// (`static FlowKeys requestKeys()`), every one checked before it is made. `run`
// returns at once; the work runs on the global thread pool. A flow never throws
// to its caller: it answers with its result list, empty on success and
// [message, description] on failure.
class IFlow
{
public:
    IFlow(AppEnv *env, const AppServices &services, FlowRequest request, QString logName);
    virtual ~IFlow();
    IFlow(const IFlow &) = delete;
    IFlow &operator=(const IFlow &) = delete;

    virtual QFuture<QList<QJSValue>> run() = 0;
    // True for a flow whose `run` starts its work through a service of the
    // main thread (the back-office client): it is started there, in its turn.
    virtual bool startsOnMainThread() const { return false; }

    QString logName() const { return m_logName; }
    // Set before `run` when another terminal asked for this run: it changes
    // rows only, never this terminal's own selection or personal shift.
    void setAskedByPeer(bool askedByPeer) { m_askedByPeer = askedByPeer; }
    bool askedByPeer() const { return m_askedByPeer; }

protected:
    AppEnv *env = nullptr;
    // What the flow was sent, readable only by the keys its class declares.
    const FlowRequest request;
    UserAccessService *userAccessService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    AcquiringService *acquiringService = nullptr;
    ScanService *scanService = nullptr;
    MathCoreService *mathCoreService = nullptr;
    LogicService *logicService = nullptr;
    DocsInBoxEgaisService *docsInBoxEgaisService = nullptr;
    DocsInBoxMarkingService *docsInBoxMarkingService = nullptr;

private:
    QString m_logName;
    bool m_askedByPeer = false;
};

// Has the environment emit `tablesChanged(tables)` on its own thread, later;
// callable from any thread, never emits before it returns.
void postTablesChanged(AppEnv *env, const QSet<QString> &tables);
// The same for one table, first naming the rows of it that were written:
// `rowsChanged(table, uuids)`, then `tablesChanged({table})`, in one go.
void postRowsChanged(AppEnv *env, const QString &table, const QStringList &uuids);
