#pragma once

#include "entities/baseentity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One promotional picture for the order screen or the queue screen, with its schedule.
class PromoImage : public BaseEntity
{
public:
    QString uuid;
    QString name;
    bool is_active = false;
    QString image;
    bool is_order_screen = false;
    bool is_queue = false;
    QDateTime start_at;
    QDateTime end_at;
    QJsonObject schedule;
    int created_by = 0;
    QDateTime created_at;
    QDateTime updated_at;
    QDateTime deleted_at;
    int timeout = 0;

    QString tableName() const override;
    void fromSqlQuery(QSqlQuery &query) override;
    bool isValid() const override { return !uuid.isEmpty(); }
    // The form handed to the user interface; date-times as ISO 8601 text, an invalid one as "".
    QJsonObject toJson() const;
};
