#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QSqlQuery;
class ResultColumns;

// One line of an order's receipt item view: one receipt item, or one group of
// like items, with its menu position, payment object, discounts, quantities
// per kitchen status and its modifiers.
struct ReceiptItemRow
{
    int id = 0;
    QString uuid;
    QString order_uuid;
    QString receipt_uuid;
    int menu_id = 0;
    int menu_price = 0;
    int price = 0;
    int min_price = 0;
    int discount_id = 0;
    int discount_amount = 0;
    int group_discount_receipt = 0;
    double quantity = 0;
    int expense_bonus = 0;
    int total_price = 0;
    QString comment;
    int replenishment_bonus = 0;
    QString warehouse_writeoff_reason_uuid;
    int recipe_id = 0;
    int recipe_price = 0;
    QString recipe_name;
    bool in_work = false;
    int discount_base_percent = 0;
    int discount_base_sum = 0;
    qint64 created_at = 0;
    qint64 updated_at = 0;
    qint64 deleted_at = 0;
    QString markcode;
    QString egais_status;
    QString egais_description;
    QString rr_status;
    QString rr_description;
    QString lmchz_status;
    QString lmchz_description;
    QString oism_status;
    QString oism_description;
    QString tspiot_status;
    QString tspiot_description;
    QString status;
    bool is_free_price = false;
    QString name;
    QString image;
    QString icon;
    QString icon_color;
    bool is_bulk = false;
    QString measurement;
    QString description;
    QString allergens;
    QString fat;
    QString compound;
    QString protein;
    QString carbohydrate;
    QString kilocalories;
    QString legal_entity_uuid;
    double group_quantity = 0;
    double total_by_menu_id = 0;
    bool is_recipe_change = false;
    bool is_have_mod = false;
    int count_ready_items = 0;
    int count_preparing_items = 0;
    int count_pending_items = 0;
    QString sale_specification;
    QJsonArray uuids_array;
    QJsonArray modifiers;
    int kpo_system_code = 0;
    bool is_marked = false;
    bool is_keg = false;
    bool is_strong_alcohol = false;
    bool is_light_alcohol = false;
    bool is_horeca = false;
    bool is_stopped = false;
    float max_discount_percent = 0;
    bool is_promo = false;
    bool menu_have_discount = false;

    void fromSqlQuery(const QSqlQuery &query, const ResultColumns &columns);
    // One modifier of the modifiers statement's current row.
    static QJsonObject modifierJson(const QSqlQuery &query, const ResultColumns &columns);
};
