#include "flowhashreader.h"

#include "logic/querytext.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/logmessage.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace {

FlowCommandHash readRow(const QSqlQuery &query)
{
    FlowCommandHash row;
    row.commandName = query.value(QStringLiteral("command_name")).toString();
    row.flowArgs = QJsonDocument::fromJson(query.value(QStringLiteral("flow_args")).toByteArray()).object();
    row.errorMessage = query.value(QStringLiteral("error_message")).toString();
    row.errorDescription = query.value(QStringLiteral("error_description")).toString();
    row.isFinished = query.value(QStringLiteral("is_finished")).toInt() != 0;
    row.entityUuid = query.value(QStringLiteral("entity_uuid")).toString();
    return row;
}

} // namespace

QFuture<QList<FlowCommandHash>> FlowHashReader::selectAll(const QString &flowName, const QString &entityUuid)
{
    return select(fillSql(QStringLiteral("flow_name='%1' AND entity_uuid='%2'"), {flowName, entityUuid}));
}

QFuture<QList<FlowCommandHash>> FlowHashReader::selectUnfinished(const QString &flowName, const QString &entityUuid)
{
    return select(fillSql(QStringLiteral("flow_name='%1' AND entity_uuid='%2' AND is_finished=false"),
                          {flowName, entityUuid}));
}

QFuture<QList<FlowCommandHash>> FlowHashReader::select(const BoundSql &condition)
{
    const BoundSql statement = fillSql(QStringLiteral("SELECT * FROM flow_commands_hash WHERE %1 ORDER BY id"),
                                       {SqlArg::clause(condition)});
    return AsyncSQLQuery::readThen(
        statement.sql, statement.binds,
        [](QSqlQuery &query) {
            QList<FlowCommandHash> rows;
            while (query.next())
                rows << readRow(query);
            return rows;
        },
        [](QFuture<QList<FlowCommandHash>> read) {
            return read.onFailed([](const AppException &e) -> QList<FlowCommandHash> {
                QString text;
                QDebug(&text) << e.text() << e.description();
                logMessage(text, "flowhashreader", "FlowHashReader::select::<lambda_2>::operator ()", __LINE__, LogInfo);
                e.raise();
                return {};
            });
        });
}
