#include "iflowcommand.h"

#include "appcore/appservices.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/futurerelay.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlQuery>

namespace {

QString unknownFailure()
{
    return QCoreApplication::translate("IFlowCommand", "Неизвестная ошибка команды");
}

// An empty text is stored as NULL.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

IFlowCommand::IFlowCommand(AppEnv *env, const AppServices &services, const QJsonObject &args,
                           const QString &flowName, const QString &entityUuid)
    : env(env), userAccessService(services.userAccessService),
      businessAccessService(services.businessAccessService), kktService(services.kktService),
      printService(services.printService), acquiringService(services.acquiringService), args(args),
      entityUuid(entityUuid), flowName(flowName)
{
}

IFlowCommand::~IFlowCommand() = default;

// The work may end on the pool: its steps are attached through the relay (and
// run on the relay thread).
QFuture<QList<QJSValue>> IFlowCommand::up()
{
    return FutureRelay::after(templateRun(), [this](QFuture<QList<QJSValue>> ran) {
        return ran
            .then(QtFuture::Launch::Sync,
                  [this](const QList<QJSValue> &result) {
                      writeStatusRecord(result, result.isEmpty());
                      return result;
                  })
            .onFailed([this](const AppException &e) { return failed(e.text(), e.description()); })
            .onFailed([this](const std::exception &e) { return failed(QString::fromUtf8(e.what()), QString()); })
            .onFailed([this]() { return failed(unknownFailure(), QString()); });
    });
}

QFuture<QList<QJSValue>> IFlowCommand::down()
{
    return FutureRelay::after(templateDown(), [this](QFuture<QList<QJSValue>> ran) {
        return ran.then(QtFuture::Launch::Sync, [](const QList<QJSValue> &result) { return result; })
            .onFailed([this](const AppException &e) {
                QString text;
                QDebug(&text).nospace() << " status=error msg=" << e.text() << " desc=" << e.description();
                return downFailed(text, e.text(), e.description());
            })
            .onFailed([this](const std::exception &e) {
                return downFailed(QStringLiteral(" status=error msg=") + QString::fromUtf8(e.what()),
                                  QString::fromUtf8(e.what()), QString());
            })
            .onFailed([this]() { return downFailed(QStringLiteral(" status=error msg=unknown"), unknownFailure(), {}); });
    });
}

QList<QJSValue> IFlowCommand::downFailed(const QString &logText, const QString &message, const QString &description)
{
    KV_LOG(LogWarning, "IFlowCommand::down::<lambda>::operator ()",
           "[FLOW_CMD] op=down name=" << name() << logText.toUtf8().constData());
    return {QJSValue(message), QJSValue(description)};
}

QList<QJSValue> IFlowCommand::failed(const QString &message, const QString &description)
{
    KV_LOG(LogWarning, "IFlowCommand::failed",
           "[FLOW_CMD] op=up name=" << name() << " status=error msg=" << message << " desc=" << description);
    const QList<QJSValue> result{QJSValue(message), QJSValue(description)};
    writeStatusRecord(result, false);
    return result;
}

void IFlowCommand::initializeRecord()
{
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    // One statement looks and inserts, so two callers cannot both insert.
    const QString sql = QStringLiteral(
        "INSERT INTO flow_commands_hash(flow_name, command_name, entity_uuid, flow_args) SELECT ?, ?, ?, ? "
        "WHERE NOT EXISTS (SELECT 1 FROM flow_commands_hash WHERE command_name = ? AND flow_name = ? AND "
        "entity_uuid = ?)");
    try {
        AsyncSQLQuery::exec(sql, {flowName, name(), entityUuid, json, name(), flowName, entityUuid})
            .waitForFinished();
    } catch (const AppException &e) {
        KV_LOG(LogWarning, "IFlowCommand::initializeRecord",
               "[FLOW_CMD] op=initializeRecord status=error msg=" << e.text() << " desc=" << e.description());
    }
}

void IFlowCommand::writeStatusRecord(const QList<QJSValue> &result, bool finished)
{
    const QString message = result.size() > 0 ? result.at(0).toString() : QString();
    const QString description = result.size() > 1 ? result.at(1).toString() : QString();
    try {
        AsyncSQLQuery::exec(QStringLiteral("UPDATE flow_commands_hash SET error_message=?, error_description=?, "
                                           "is_finished=? WHERE command_name=? AND flow_name=? AND entity_uuid=?"),
                            {textOrNull(message), textOrNull(description), finished, name(), flowName, entityUuid})
            .waitForFinished();
    } catch (const AppException &e) {
        KV_LOG(LogWarning, "IFlowCommand::writeStatusRecord",
               "[FLOW_CMD] op=writeStatusRecord status=error msg=" << e.text() << " desc=" << e.description());
    }
}
