#pragma once

#include "entities/baseentity.h"

#include <QByteArray>
#include <QString>

// One barcode of a menu item; the code is kept as the UTF-8 bytes of the column's text.
class Barcode : public BaseEntity
{
public:
    int id = 0;
    int menu_id = 0;
    QByteArray barcode;
    QString recipe_uuid;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
