#pragma once

#include "iconfig.h"

#include <QJsonArray>

// "terminal": this terminal.
class TermianlConfig : public IConfig
{
public:
    TermianlConfig() = default;
    explicit TermianlConfig(const QJsonObject &json);

    static QString configKey() { return QStringLiteral("terminal"); }
    QString key() const override { return configKey(); }
    QJsonObject toJson() const override;

    int user_id = -1;
    int point_id = -1;
    QString point_uuid;
    QString name;
    bool is_master = true;
    QString theme = QStringLiteral("dark");
    QString lang;
    int max_api_error = 10;
    int check_online_timeout = 60000;
    bool is_group_receipt_item = true;
    bool is_full_dump = false;
    bool is_winter_design = true;
    bool is_show_non_paid_orders = false;
    QJsonArray departmentsId;
    bool is_packaged = false;
    bool is_given = false;
    bool is_show_progress = false;
};
