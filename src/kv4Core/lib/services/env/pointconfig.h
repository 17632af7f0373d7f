/*
 * Holds the settings of one sales point as plain values, which keep the defaults below until a
 * document is read.
 */
#pragma once

#include "iconfig.h"

// "point": the sales point.
class PointConfig : public IConfig
{
public:
    PointConfig() = default;
    explicit PointConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("point"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    // The value is -1 both before a document is read and when the document has no numeric id.
    int id = -1;
    QString name;
    QString address;
    QString timezone;
    QString receipt_image_base64;
    // "none", "basic" or "strict"; empty before any document is read.
    QString check_markcode_mode;
    QString type_numbering_orders;
    bool is_module_tables = false;
    bool is_send_to_work = false;
    bool is_module_finance = false;
    bool is_skip_markcode = false;
    bool is_module_screens = false;
    bool is_print_order_number_on_fiscal = false;
    bool markcode_online_is_test = false;
    int markcode_online_timeout = 1500;
    bool is_module_waiter = false;
    bool is_horeca = false;
    bool is_deferred_task = false;
    // Unlike the other flags here it defaults to true, so only an explicit false turns it off.
    bool return_advance_on_payment = true;
    QString payment_schema = QStringLiteral("standard");
};
