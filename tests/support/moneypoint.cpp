/*
 * Sets up a point with an open shift, a small catalogue, discounts, a client, a keg and one
 * selected order, then lets a test run flows against it and compare the stored rows around each
 * step. Seeding goes from tables to models to the order, so that the flows find the catalogue
 * loaded. A dump maps each row to a text of all its columns, and two dumps are compared key by key
 * to name the rows that a step added, changed or removed.
 */
#include "moneypoint.h"

#include "appcore/appenv.h"
#include "entities/user.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "kegrecords.h"
#include "menuseed.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QSqlQuery>
#include <QTest>

MoneyPoint::MoneyPoint() : m_bench(std::make_unique<FlowBench>())
{
    User user;
    user.id = 5;
    user.access = QString(30, 'a');
    m_bench->env().user.set(user);
    m_bench->openShift();
    const QString le1 = QStringLiteral("legal_entity_uuid = 'le-1', taxation = 'osn'");
    const QString le2 = QStringLiteral("legal_entity_uuid = 'le-2', taxation = 'osn'");
    const QStringList menus{MenuSeed::menu(7, 1, le1 + ", price = 1000"),
                            MenuSeed::menu(8, 2, le2 + ", price = 1000"),
                            MenuSeed::menu(9, 3, le1 + ", price = 100"), MenuSeed::menu(10, 4, le1 + ", price = 50"),
                            MenuSeed::menu(11, 5, le2 + ", price = 150, is_bulk = 1, max_discount_percent = 50"),
                            MenuSeed::discount(5, "NULL", "2",
                                               "is_to_all = 1, is_active = 1, calc_type = 'percent', percent = 10000")};
    // Each menu call with extras yields an INSERT and an UPDATE, which are run separately and in
    // that order.
    for (const QString &sql : MenuSeed::split(menus))
        m_bench->exec(sql);
    m_bench->exec("INSERT INTO discount (id, uuid, type, name, percent, sum, entity, entity_io_type, calc_type) "
                  "VALUES (6, 'd-6', 'simple', 'ten', 1000, 0, 'e', 'io', 'percent'), "
                  "(12, 'd-12', 'client_simple', 'client', 1000, 0, 'client', 'in', 'percent')");
    m_bench->exec("INSERT INTO client (uuid, is_active, is_male, total_spent, discount_id) "
                  "VALUES ('c-1', 1, 0, 0, 12)");
    // MenuSeed::menu gives item 7 nomenclature_id 7 and so on, so these ids must match the menu
    // ids. Number 9 is inserted apart because it alone has a sale_specification.
    for (int id : {7, 8, 10, 11})
        m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at) "
                      "VALUES (?, ?, 'goods', 'n', 1, 1)",
                      {id, QStringLiteral("n-%1").arg(id)});
    m_bench->exec("INSERT INTO nomenclature (id, uuid, type, name, created_at, updated_at, sale_specification) "
                  "VALUES (9, 'n-9', 'goods', 'beer', 1, 1, 'keg_alcohol')");
    m_bench->exec("INSERT INTO recipe_change (id, uuid, type, name) VALUES (1, 'rc-1', 'add', 'extra')");
    m_bench->exec("INSERT INTO recipe_change_to (id, recipe_change_id, price) VALUES (3, 1, 30)");
    m_bench->store(FlowRecords::keg("k-1", 0));
    // The models are loaded after the inserts, since they would otherwise miss the rows. The
    // discount reload is not awaited here, so the checks below poll until both discounts show up.
    awaitFuture(m_bench->env().menuModel.update());
    m_bench->env().discountModel.update();
    QTRY_COMPARE(m_bench->env().discountModel.discountById(5).id, 5);
    QTRY_COMPARE(m_bench->env().discountModel.discountById(6).id, 6);
    m_bench->store(FlowRecords::order("o-1"));
    m_bench->env().selectedOrder.set(FlowRecords::order("o-1"));
    // Settles first and clears afterwards, so that what the setup itself caused is not counted as
    // seen by the first flow.
    FlowBench::settle();
    m_bench->clearSeen();
}

FlowBench::Outcome MoneyPoint::run(const QString &flow, const QJsonObject &args)
{
    const FlowBench::Outcome outcome = m_bench->dispatch(flow, args);
    // Rows come in insertion order, so the newest unknown uuid wins: if a flow adds b and then c,
    // c becomes the last line. A flow that adds none leaves the last line as it was.
    for (const QVariant &uuid : m_bench->column("SELECT uuid FROM receipt_item ORDER BY rowid")) {
        if (!m_knownLines.contains(uuid.toString()))
            m_lastLine = uuid.toString();
        m_knownLines << uuid.toString();
    }
    return outcome;
}



QVariant MoneyPoint::scalar(const QString &sql, const QVariantList &binds)
{
    return m_bench->scalar(sql, binds);
}

QMap<QString, QString> MoneyPoint::dump()
{
    // One piece of work on the pool for every table: a step dumps twice, and
    // on a busy machine each trip to the pool and back costs more than the reads.
    QFuture<QMap<QString, QString>> read = AsyncSQLQuery::run([] {
        QMap<QString, QString> rows;
        for (const char *name :
             {"order", "receipt", "receipt_item", "receipt_item_recipe_change", "keg", "keg_action", "table_booking",
              "table_booking_to_table", "sync"}) {
            const QString table = QString::fromLatin1(name);
            QStringList columns;
            QSqlQuery info = AsyncSQLQuery::execSync(QStringLiteral("SELECT name FROM pragma_table_info(?)"), false, {table});
            // Column names are read from the schema, so a new column joins the comparison by
            // itself. quote() keeps NULL, an empty text and the text 'NULL' apart.
            while (info.next())
                columns << QStringLiteral("quote(`%1`)").arg(info.value(0).toString());
            const QString key = table == QLatin1String("sync") ? QStringLiteral("id") : QStringLiteral("uuid");
            const QString sql = QStringLiteral("SELECT `%1` || char(10) || %2 FROM `%3`")
                                    .arg(key, columns.join(QStringLiteral(" || '|' || ")), table);
            QSqlQuery query = AsyncSQLQuery::execSync(sql, false, {}, true);
            while (query.next()) {
                const QString text = query.value(0).toString();
                // Only the first newline separates the key from the columns; later ones belong to
                // stored values and stay in the text. Keg k-1 ends up under "keg/k-1".
                const qsizetype cut = text.indexOf(QLatin1Char('\n'));
                rows.insert(table + QLatin1Char('/') + text.left(cut), text.mid(cut + 1));
            }
        }
        return rows;
    });
    // Turns the event loop until the pool work is done, so the result below is taken without
    // blocking.
    awaitFuture(read);
    return read.result();
}

bool MoneyPoint::journalled(const QString &key)
{
    // Rows of the sync table are the only ones left out, recognised by the prefix that dump() puts
    // before their id.
    return !key.startsWith(QLatin1String("sync/"));
}

QString MoneyPoint::difference(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList keys;
    // Catches changed and added rows alike, as a key missing from `before` yields an empty text.
    // If keg/k-1 changed and order/o-1 vanished, the result is "keg/k-1, -order/o-1".
    for (auto it = after.cbegin(); it != after.cend() && keys.size() < 5; ++it)
        if (before.value(it.key()) != it.value())
            keys << it.key();
    // Both loops share the limit of five keys, so removed rows are named only if the first loop
    // left room.
    for (auto it = before.cbegin(); it != before.cend() && keys.size() < 5; ++it)
        if (!after.contains(it.key()))
            keys << QStringLiteral("-") + it.key();
    return keys.join(QStringLiteral(", "));
}
