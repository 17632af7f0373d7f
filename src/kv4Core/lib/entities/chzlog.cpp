#include "chzlog.h"

#include "entities/rowvalue.h"

ChzLog::ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code, const QString &inst,
               const QString &version)
    : req_id(req_id), req_timestamp(req_timestamp), code(code.trimmed()), inst(inst), version(version)
{
}

ChzLog::ChzLog(const QString &req_id, qint64 req_timestamp, const QString &code, const QString &inst,
               const QString &version)
    : ChzLog(req_id, QString::number(req_timestamp), code, inst, version)
{
}

QString ChzLog::tableName() const { return QStringLiteral("chz_logs"); }

void ChzLog::fromSqlQuery(QSqlQuery &query)
{
    req_id = rowValue(query, "req_id").toString();
    req_timestamp = rowValue(query, "req_timestamp").toString();
    code = rowValue(query, "code").toString();
    inst = rowValue(query, "inst").toString();
    version = rowValue(query, "version").toString();
    is_sync = rowValue(query, "is_sync").toBool();
}

QStringList ChzLog::columns() const
{
    return {"req_id", "req_timestamp", "code", "inst", "version", "is_sync"};
}

QVariantList ChzLog::bindValues() const
{
    return {textValue(req_id), textValue(req_timestamp), textValue(code), bindValue(inst), bindValue(version),
            is_sync ? 1 : 0};
}

QJsonObject ChzLog::toJson() const
{
    return {
        {"req_id", req_id},
        {"req_timestamp", req_timestamp},
        {"code", code},
        {"inst", inst},
        {"version", version},
        {"is_sync", is_sync},
    };
}

void ChzLog::fromJson(const QJsonObject &json)
{
    req_id = json.value("req_id").toString();
    req_timestamp = json.value("req_timestamp").toString();
    code = json.value("code").toString();
    inst = json.value("inst").toString();
    version = json.value("version").toString();
    is_sync = json.value("is_sync").toBool(false);
}
