#pragma once

#include <QFuture>
#include <QJSValue>
#include <QJsonObject>
#include <QList>
#include <QString>

class AcquiringService;
class AppEnv;
class BusinessAccessService;
class UserAccessService;
struct AppServices;
namespace Kkt {
class Service;
}
namespace Printing {
class PrintService;
}

// A named piece of work a flow runs for one entity, which can be undone. Its
// runs are recorded in `flow_commands_hash`, one row per (command, flow,
// entity): `initializeRecord` creates the row, every `up` writes its outcome
// there. A result list is empty on success, [message, description] otherwise;
// `up` and `down` never hold an exception. A command must outlive the futures
// of its `up` and `down`.
class IFlowCommand
{
public:
    IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args, const QString &flowName,
                 const QString &entityUuid);
    virtual ~IFlowCommand();

    // The command's name: its registry key and its journal rows' command_name.
    virtual QString name() const = 0;

    // Runs the work and records its outcome in the command's journal row
    // (when the row exists); whatever the work throws becomes a failure list.
    QFuture<QList<QJSValue>> up();
    // Runs the undo; a failure is logged and becomes a failure list. The
    // journal is not touched.
    QFuture<QList<QJSValue>> down();

    // Creates the command's journal row unless one exists; waits for it.
    void initializeRecord();
    // Writes an outcome into the command's journal row; waits for it.
    void writeStatusRecord(const QList<QJSValue> &result, bool finished);
    // Records a failure of `up` (log, journal) and returns [message, description].
    QList<QJSValue> failed(const QString &message, const QString &description);

protected:
    AppEnv *env = nullptr;
    UserAccessService *userAccessService = nullptr;
    BusinessAccessService *businessAccessService = nullptr;
    Kkt::Service *kktService = nullptr;
    Printing::PrintService *printService = nullptr;
    AcquiringService *acquiringService = nullptr;
    QJsonObject args;
    QString entityUuid;
    QString flowName;

private:
    // The work and the undo; their futures may hold exceptions.
    virtual QFuture<QList<QJSValue>> templateRun() = 0;
    virtual QFuture<QList<QJSValue>> templateDown() = 0;

    QList<QJSValue> downFailed(const QString &logText, const QString &message, const QString &description);
};
