#pragma once

#include "entities/syncentity.h"

// One tap of the bar: an id (held as text) and a name. The base uuid is not used.
class Tap : public SyncEntity
{
public:
    QString id;
    QString name;
    int created_by = 0;
    qlonglong created_at = 0;
    qlonglong updated_at = 0;
    qlonglong deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return !id.isEmpty(); }
    QStringList columns() const override;
    QVariantList bindValues() const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;
};
