#pragma once

#include "entities/baseentity.h"

#include <QString>

// One category of the menu.
class MenuCategories : public BaseEntity
{
public:
    int id = 0;
    QString uuid;
    int parent_id = 0;
    QString name;
    QString image;
    QString icon;
    QString icon_color;
    QString background_color;
    int sort_position = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return id != 0; }
};
