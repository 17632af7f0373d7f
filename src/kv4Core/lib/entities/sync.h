#pragma once

#include "baseentity.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QString>

// One row of the change journal `sync` or of the REST queue `http_sync` (both
// tables have the same columns). `uuid` identifies the row itself; `is_sync`
// is false until a synchronisation has delivered it.
class Sync : public BaseEntity
{
public:
    qint64 id = 0;
    QString uuid;
    QString entity_uuid;
    QString name;
    QJsonObject body;
    bool is_sync = false;
    int updated_by = 0;
    qint64 updated_at = 0;

    // "sync", for rows of either table.
    QString tableName() const override;
    // Reads every column by name; `body` is the stored JSON text parsed into an
    // object (text that is no JSON object gives an empty one).
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
    // Every remaining row of the query, in the order it yields them.
    static QList<Sync> readAll(QSqlQuery &query);

    // The body in the compact JSON form in which it is stored.
    QString bodyText() const;
};

Q_DECLARE_METATYPE(Sync)
