#include "replacedchange.h"

#include "shared/dbexception.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

struct OrderPath
{
    // Reads the number of the record's order; the record's uuid is bound.
    const char *numberSql;
    // The record as staff name it, with "%1" for the order's number part.
    const char *label;
};

const QHash<QString, OrderPath> &orderFamily()
{
    static const QHash<QString, OrderPath> paths{
        {QStringLiteral("order"), {"SELECT o.number FROM `order` o WHERE o.uuid = ?", "заказа%1"}},
        {QStringLiteral("receipt"),
         {"SELECT o.number FROM receipt r JOIN `order` o ON o.uuid = r.order_uuid WHERE r.uuid = ?",
          "чека заказа%1"}},
        {QStringLiteral("receipt_item"),
         {"SELECT o.number FROM receipt_item ri JOIN receipt r ON r.uuid = ri.receipt_uuid "
          "JOIN `order` o ON o.uuid = r.order_uuid WHERE ri.uuid = ?",
          "позиции заказа%1"}},
        {QStringLiteral("receipt_item_recipe_change"),
         {"SELECT o.number FROM receipt_item_recipe_change rc JOIN receipt_item ri ON ri.uuid = rc.receipt_item_uuid "
          "JOIN receipt r ON r.uuid = ri.receipt_uuid JOIN `order` o ON o.uuid = r.order_uuid WHERE rc.uuid = ?",
          "модификатора позиции заказа%1"}},
    };
    return paths;
}

QString storedNumber(const QSqlDatabase &db, const char *sql, const QString &uuid)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(sql));
    query.addBindValue(uuid);
    if (!query.exec())
        throw DBException(query.lastError());
    return query.next() ? query.value(0).toString() : QString();
}

} // namespace

QString ReplacedChange::notice() const
{
    return QCoreApplication::translate("ReplacedChange", "Изменение %1 заменено данными из облака").arg(label);
}

QString ReplacedChange::labelFor(const QSqlDatabase &db, const QString &table, const QString &uuid,
                                 const QJsonObject &incoming)
{
    const auto path = orderFamily().constFind(table);
    if (path == orderFamily().constEnd())
        return QCoreApplication::translate("ReplacedChange", "записи таблицы «%1»").arg(table);
    QString number = storedNumber(db, path->numberSql, uuid);
    if (number.isEmpty() && table == QLatin1String("order"))
        number = incoming.value(QLatin1String("number")).toVariant().toString();
    const QString label = QCoreApplication::translate("ReplacedChange", path->label);
    return label.arg(number.isEmpty() ? QString() : QStringLiteral(" №") + number);
}
