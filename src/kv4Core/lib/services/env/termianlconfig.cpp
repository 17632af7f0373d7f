#include "termianlconfig.h"

TermianlConfig::TermianlConfig(const QJsonObject &json)
    : user_id(json.value(QLatin1String("user_id")).toInt(-1)),
      point_id(json.value(QLatin1String("point_id")).toInt(-1)),
      point_uuid(json.value(QLatin1String("point_uuid")).toString()),
      name(json.value(QLatin1String("name")).toString()),
      is_master(json.value(QLatin1String("is_master")).toBool(true)),
      theme(json.value(QLatin1String("theme")).toString(QStringLiteral("dark"))),
      lang(json.value(QLatin1String("lang")).toString()),
      max_api_error(json.value(QLatin1String("max_api_error")).toInt(10)),
      check_online_timeout(json.value(QLatin1String("check_online_timeout")).toInt(60000)),
      is_group_receipt_item(json.value(QLatin1String("is_group_receipt_item")).toBool(true)),
      is_full_dump(json.value(QLatin1String("is_full_dump")).toBool(false)),
      is_winter_design(json.value(QLatin1String("is_winter_design")).toBool(true)),
      is_show_non_paid_orders(json.value(QLatin1String("is_show_non_paid_orders")).toBool(false)),
      departmentsId(json.value(QLatin1String("departmentsId")).toArray()),
      is_packaged(json.value(QLatin1String("is_packaged")).toBool(false)),
      is_given(json.value(QLatin1String("is_given")).toBool(false)),
      is_show_progress(json.value(QLatin1String("is_show_progress")).toBool(false))
{
}

QJsonObject TermianlConfig::toJson() const
{
    return {
        {QStringLiteral("user_id"), user_id},
        {QStringLiteral("point_id"), point_id},
        {QStringLiteral("point_uuid"), point_uuid},
        {QStringLiteral("name"), name},
        {QStringLiteral("is_master"), is_master},
        {QStringLiteral("theme"), theme},
        {QStringLiteral("lang"), lang},
        {QStringLiteral("max_api_error"), max_api_error},
        {QStringLiteral("check_online_timeout"), check_online_timeout},
        {QStringLiteral("is_group_receipt_item"), is_group_receipt_item},
        {QStringLiteral("is_full_dump"), is_full_dump},
        {QStringLiteral("is_winter_design"), is_winter_design},
        {QStringLiteral("is_show_non_paid_orders"), is_show_non_paid_orders},
        {QStringLiteral("departmentsId"), departmentsId},
        {QStringLiteral("is_packaged"), is_packaged},
        {QStringLiteral("is_given"), is_given},
        {QStringLiteral("is_show_progress"), is_show_progress},
    };
}
