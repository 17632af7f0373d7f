#pragma once

#include "iconfig.h"

#include <QJsonArray>

// "common": the account, its partner's contacts, the support phone and the currency.
class CommonConfig : public IConfig
{
public:
    CommonConfig();
    explicit CommonConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("common"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    QJsonArray available_phone_countries;
    int client_id = -1;
    int domain_id = -1;
    QString partner_email;
    QString partner_name;
    QString partner_phone;
    QString receipt_image_base64;
    QString support_phone;
    QString logo;
    qint64 date_closing_financial_transactions = 0;
    QString currency_code;
    QString currency_name;
    QString currency_symbol;
    int currency_digits = 2;
};
