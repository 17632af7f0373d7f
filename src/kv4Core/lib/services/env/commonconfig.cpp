#include "commonconfig.h"

#include "buildsettings.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>

namespace {

// A JSON array written as text inside a JSON string; anything else gives an empty array.
QJsonArray arrayFromText(const QJsonValue &value)
{
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

// "yyyy-MM-dd" at local midnight; no date at all gives 0, which forbids nothing.
qint64 secondsFromDateText(const QJsonValue &value)
{
    const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return 0;
    return QDateTime(date, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

int integerFromText(const QJsonValue &value)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

CommonConfig::CommonConfig() : support_phone(QStringLiteral(KV_DEFAULT_SUPPORT_PHONE)) {}

CommonConfig::CommonConfig(const QJsonObject &json)
    : available_phone_countries(arrayFromText(json.value(QLatin1String("available_phone_countries")))),
      client_id(json.value(QLatin1String("client_id")).toInt(-1)),
      domain_id(json.value(QLatin1String("domain_id")).toInt(-1)),
      partner_email(json.value(QLatin1String("partner_email")).toString()),
      partner_name(json.value(QLatin1String("partner_name")).toString()),
      partner_phone(json.value(QLatin1String("partner_phone")).toString()),
      receipt_image_base64(json.value(QLatin1String("receipt_image_base64")).toString()),
      support_phone(json.value(QLatin1String("support_phone")).toString(QStringLiteral(KV_DEFAULT_SUPPORT_PHONE))),
      logo(json.value(QLatin1String("logo")).toString()),
      date_closing_financial_transactions(
          secondsFromDateText(json.value(QLatin1String("date_closing_financial_transactions")))),
      currency_code(json.value(QLatin1String("currency_code")).toString()),
      currency_name(json.value(QLatin1String("currency_name")).toString()),
      currency_symbol(json.value(QLatin1String("currency_symbol")).toString()),
      currency_digits(integerFromText(json.value(QLatin1String("currency_digits"))))
{
}

QJsonObject CommonConfig::toJson() const
{
    return {
        {QStringLiteral("available_phone_countries"), available_phone_countries},
        {QStringLiteral("client_id"), client_id},
        {QStringLiteral("domain_id"), domain_id},
        {QStringLiteral("partner_email"), partner_email},
        {QStringLiteral("partner_name"), partner_name},
        {QStringLiteral("partner_phone"), partner_phone},
        {QStringLiteral("receipt_image_base64"), receipt_image_base64},
        {QStringLiteral("support_phone"), support_phone},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("date_closing_financial_transactions"), date_closing_financial_transactions},
        {QStringLiteral("currency_code"), currency_code},
        {QStringLiteral("currency_name"), currency_name},
        {QStringLiteral("currency_symbol"), currency_symbol},
        {QStringLiteral("currency_digits"), currency_digits},
    };
}
