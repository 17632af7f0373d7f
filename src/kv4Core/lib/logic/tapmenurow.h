#pragma once

#include <QJsonArray>
#include <QString>

class QSqlQuery;
class ResultColumns;

// One tap of the tap menu view with one keg on it (or none) and what the keg
// is sold as. Only the tap fields and `has_keg` are read for a tap without a keg.
struct TapMenuRow
{
    bool has_keg = false;
    bool is_bulk = false;
    bool is_favorite = false;
    bool is_stopped = false;
    int kkt_payment_object_id = 0;
    QString keg_uuid;
    QString measurement;
    QString menu_description;
    int keg_menu_id = 0;
    QString menu_name;
    int price = 0;
    double quantity = 0;
    qint64 expired_min_date = 0;
    QString sale_specification;
    QString type;
    QString tap_id;
    QString tap_name;
    double used_quantity = 0;
    bool have_discount = false;
    bool have_rewards = false;
    QJsonArray n_plus_one_quantities;

    void fromSqlQuery(const QSqlQuery &query, const ResultColumns &columns);
};
