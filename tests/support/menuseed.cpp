/*
 * Builds SQL text for seed rows without touching a database. Ids and uuids follow one numbering,
 * so rows made by separate calls refer to each other. Optional changes are appended as a second
 * statement, which split() separates again for a driver that runs one statement at a time.
 */
#include "menuseed.h"

namespace MenuSeed {

QString menu(int id, int sort, const QString &extra)
{
    // extra: "column = value" pairs applied after the insert.
    QString sql = QStringLiteral("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, "
                                 "is_free_price, sort_position, created_at, updated_at, nomenclature_id, "
                                 "kkt_payment_object_id, carbohydrate) VALUES (%1, 'm-%1', 1, 'Позиция %1', 100, 0, 1, "
                                 "0, %2, 10, 20, %1, 1, 1.5)")
                      .arg(id)
                      .arg(sort);
    // Both arguments are filled in one pass, so a percent sign with a digit inside `extra` is not
    // taken for a placeholder. For id 7, "price = 1000" replaces the inserted price of 100.
    if (!extra.isEmpty())
        sql += QStringLiteral("; UPDATE menu SET %1 WHERE id = %2").arg(extra, QString::number(id));
    return sql;
}

QString item(const QString &uuid, int menuId, const QString &receipt, const QString &extra)
{
    // `extra` fills the last two columns at once, so it must hold two comma-separated SQL values.
    return QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, quantity, deleted_at, return_uuid) "
                          "VALUES ('%1', '%3', %2, 1, %4)")
        .arg(uuid, QString::number(menuId), receipt, extra);
}

QString keg(const QString &uuid, int menuId, const QString &tap, const QString &quantity, const QString &used)
{
    // The id is counted when the statement runs: with two kegs stored the next gets 3. Tap and
    // quantities go in unquoted, as SQL expressions.
    return QStringLiteral("INSERT INTO keg (id, uuid, menu_id, tap_id, quantity, used_quantity) VALUES ((SELECT "
                          "COUNT(*) + 1 FROM keg), '%1', %2, %3, %4, %5)")
        .arg(uuid, QString::number(menuId), tap, quantity, used);
}

QString discount(int id, const QString &group, const QString &quantity, const QString &extra)
{
    // `group` is placed unquoted so that it can be NULL; a uuid must bring its own quotes.
    QString sql = QStringLiteral("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, "
                                 "calc_type, menu_group_uuid, n_plus_one_quantity, is_to_all) VALUES (%1, 'd-%1', "
                                 "'n_plus_one', 'Акция %1', 0, 0, 'e', 'io', 'c', %2, %3, 0)")
                      .arg(QString::number(id), group, quantity);
    if (!extra.isEmpty())
        sql += QStringLiteral("; UPDATE discount SET %1 WHERE id = %2").arg(extra, QString::number(id));
    return sql;
}

QString rule(const QString &uuid, int menuId, const QString &owner, const QString &type)
{
    // Menu item 3 is named as 'm-3', the uuid that menu() gives it.
    return QStringLiteral("INSERT INTO menu_group_rule (uuid, owner_uuid, owner_type, is_include, menu_uuid, "
                          "created_at) VALUES ('%1', '%2', '%3', 1, 'm-%4', '1')")
        .arg(uuid, owner, type, QString::number(menuId));
}

QStringList split(const QStringList &statements)
{
    QStringList out;
    // The cut is made at every "; ", even inside a quoted value, so seed values must not contain
    // that pair of characters.
    for (const QString &s : statements)
        out << s.split(QStringLiteral("; "));
    return out;
}

} // namespace MenuSeed
