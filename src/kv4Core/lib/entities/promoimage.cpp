/*
 * Loads a promotional picture from a query row and turns it into a JSON object. The schedule is
 * read as JSON text and kept parsed, so toJson can nest it as an object instead of a string.
 * Date-times stay QDateTime in between and become text only in toJson.
 */
#include "promoimage.h"

#include "entities/rowvalue.h"

#include <QJsonDocument>

QString PromoImage::tableName() const { return QStringLiteral("promo_image"); }

void PromoImage::fromSqlQuery(QSqlQuery &query)
{
    uuid = rowValue(query, "uuid").toString();
    name = rowValue(query, "name").toString();
    is_active = rowValue(query, "is_active").toBool();
    image = rowValue(query, "image").toString();
    is_order_screen = rowValue(query, "is_order_screen").toBool();
    is_queue = rowValue(query, "is_queue").toBool();
    start_at = rowValue(query, "start_at").toDateTime();
    end_at = rowValue(query, "end_at").toDateTime();
    // Empty or malformed text, or JSON whose top level is not an object, gives an empty schedule
    // and no error.
    schedule = QJsonDocument::fromJson(rowValue(query, "schedule").toByteArray()).object();
    created_by = rowValue(query, "created_by").toInt();
    created_at = rowValue(query, "created_at").toDateTime();
    updated_at = rowValue(query, "updated_at").toDateTime();
    deleted_at = rowValue(query, "deleted_at").toDateTime();
    timeout = rowValue(query, "timeout").toInt();
}

QJsonObject PromoImage::toJson() const
{
    // Qt::ISODate writes whole seconds, so 10:00:00.500 comes out as 10:00:00. The validity test
    // makes the empty text for an unset date explicit.
    const auto isoDate = [](const QDateTime &value) { return value.isValid() ? value.toString(Qt::ISODate) : QString(""); };
    // The keys equal the column names read in fromSqlQuery, and every field loaded there is
    // written here, so a new field belongs in both places.
    return QJsonObject{
        {"uuid", uuid},
        {"name", name},
        {"is_active", is_active},
        {"image", image},
        {"is_order_screen", is_order_screen},
        {"is_queue", is_queue},
        {"start_at", isoDate(start_at)},
        {"end_at", isoDate(end_at)},
        {"schedule", schedule},
        {"created_by", created_by},
        {"created_at", isoDate(created_at)},
        {"updated_at", isoDate(updated_at)},
        {"deleted_at", isoDate(deleted_at)},
        {"timeout", timeout},
    };
}
