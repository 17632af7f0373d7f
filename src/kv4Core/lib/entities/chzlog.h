#pragma once

#include "entities/syncentity.h"

// One logged marking-code check request: request id and time, the code, the
// instance and version texts of the check, and a synchronisation flag. The
// base uuid is not used; req_id is the key.
class ChzLog : public SyncEntity
{
public:
    QString req_id;
    QString req_timestamp; // decimal text of Unix seconds
    QString code;
    QString inst;
    QString version;
    bool is_sync = false;

    ChzLog() = default;
    // The code is stored without white space at its ends.
    ChzLog(const QString &req_id, const QString &req_timestamp, const QString &code, const QString &inst,
           const QString &version);
    ChzLog(const QString &req_id, qint64 req_timestamp, const QString &code, const QString &inst,
           const QString &version);

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return !req_id.isEmpty(); }
    QStringList columns() const override;
    QVariantList bindValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
};
