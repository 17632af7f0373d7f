#pragma once

#include <QString>

class QSqlQuery;
class ResultColumns;

// The columns of one menu item that the menu view and the reward menu view
// both list: its catalogue attributes, how often the order holds it, its
// recipes and modifiers, its kegs on taps and its stop state.
struct MenuItemColumns
{
    int id = 0;
    QString uuid;
    int category_id = 0;
    QString legal_entity_uuid;
    QString name;
    QString vat;
    QString taxation;
    int price = 0;
    bool is_bulk = false;
    bool is_active = false;
    bool is_mod = false;
    bool is_free_price = false;
    int sort_position = 0;
    int department_id = 0;
    QString image;
    QString icon;
    QString icon_color;
    quint64 created_at = 0;
    quint64 updated_at = 0;
    quint64 deleted_at = 0;
    QString measurement;
    QString description;
    QString compound;
    QString allergens;
    double carbohydrate = 0;
    double fat = 0;
    double protein = 0;
    double kilocalories = 0;
    int count = 0;
    int system_code = 0;
    int kkt_payment_object_id = 0;
    int count_recipe = 0;
    QString sale_specification;
    QString type;
    double keg_quantity = 0;
    double keg_used_quantity = 0;
    bool is_favorite = false;
    bool is_stopped = false;
    QString stopped_comment;

    // Fills the fields from the named columns of the current row (NULL gives 0, false or empty text).
    void readMenuColumns(const QSqlQuery &query, const ResultColumns &columns);
};
