/*
 * Converts the sales point settings between JSON and typed fields. The constructor gives each
 * field a value whatever the document holds, and toJson writes the fields back under the same
 * keys, so a record survives the round trip. Keys the constructor does not read are lost on the
 * way.
 */
#include "pointconfig.h"

// A default applies when a key is missing or its value has another type; text is not converted to
// a number, so an id sent as "7" becomes -1. An empty document does not give the same record as
// the default constructor: check_markcode_mode becomes basic and type_numbering_orders becomes
// shift_without_deleted, where the default constructor leaves both empty.
PointConfig::PointConfig(const QJsonObject &json)
    : id(json.value(QLatin1String("id")).toInt(-1)),
      name(json.value(QLatin1String("name")).toString()),
      address(json.value(QLatin1String("address")).toString()),
      timezone(json.value(QLatin1String("timezone")).toString()),
      receipt_image_base64(json.value(QLatin1String("receipt_image_base64")).toString()),
      check_markcode_mode(json.value(QLatin1String("check_markcode_mode")).toString(QStringLiteral("basic"))),
      type_numbering_orders(
          json.value(QLatin1String("type_numbering_orders")).toString(QStringLiteral("shift_without_deleted"))),
      is_module_tables(json.value(QLatin1String("is_module_tables")).toBool(false)),
      is_send_to_work(json.value(QLatin1String("is_send_to_work")).toBool(false)),
      is_module_finance(json.value(QLatin1String("is_module_finance")).toBool(false)),
      is_skip_markcode(json.value(QLatin1String("is_skip_markcode")).toBool(false)),
      is_module_screens(json.value(QLatin1String("is_module_screens")).toBool(false)),
      is_print_order_number_on_fiscal(json.value(QLatin1String("is_print_order_number_on_fiscal")).toBool(false)),
      markcode_online_is_test(json.value(QLatin1String("markcode_online_is_test")).toBool(false)),
      markcode_online_timeout(json.value(QLatin1String("markcode_online_timeout")).toInt(1500)),
      is_module_waiter(json.value(QLatin1String("is_module_waiter")).toBool(false)),
      is_horeca(json.value(QLatin1String("is_horeca")).toBool(false)),
      is_deferred_task(json.value(QLatin1String("is_deferred_task")).toBool(false)),
      return_advance_on_payment(json.value(QLatin1String("return_advance_on_payment")).toBool(true)),
      payment_schema(json.value(QLatin1String("payment_schema")).toString(QStringLiteral("standard")))
{
}

// EnvValueRule compares these objects to detect a change, so a new field must be added here as
// well as to the constructor; left out here, an update of that field alone would count as no
// change and not be stored.
QJsonObject PointConfig::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("address"), address},
        {QStringLiteral("timezone"), timezone},
        {QStringLiteral("receipt_image_base64"), receipt_image_base64},
        {QStringLiteral("check_markcode_mode"), check_markcode_mode},
        {QStringLiteral("type_numbering_orders"), type_numbering_orders},
        {QStringLiteral("is_module_tables"), is_module_tables},
        {QStringLiteral("is_send_to_work"), is_send_to_work},
        {QStringLiteral("is_module_finance"), is_module_finance},
        {QStringLiteral("is_skip_markcode"), is_skip_markcode},
        {QStringLiteral("is_module_screens"), is_module_screens},
        {QStringLiteral("is_print_order_number_on_fiscal"), is_print_order_number_on_fiscal},
        {QStringLiteral("markcode_online_is_test"), markcode_online_is_test},
        {QStringLiteral("markcode_online_timeout"), markcode_online_timeout},
        {QStringLiteral("is_module_waiter"), is_module_waiter},
        {QStringLiteral("is_horeca"), is_horeca},
        {QStringLiteral("is_deferred_task"), is_deferred_task},
        {QStringLiteral("return_advance_on_payment"), return_advance_on_payment},
        {QStringLiteral("payment_schema"), payment_schema},
    };
}
