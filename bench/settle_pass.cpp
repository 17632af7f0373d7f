// The settle of an order's money within a peer's change set: 1,818 orders of
// one receipt and 9 lines each (20,000 rows) come as later versions of the
// records a database holds, and are merged through EntitiesUpdater as the
// peer synchronisation merges them, the settle of every order included. The
// settle's own part is then timed alone on a copy of the database that holds
// what the merge wrote before it (the same rows, written as they came), in a
// transaction of its own. Prints the pass, the settle alone, the pass without
// the settle (the one less the other) and the ratio of the pass to the pass
// without it, for two cases: the money as stored (the settle reads every
// order and writes nothing) and a rule of 10 % typed on every order (the
// settle rewrites every line).
//
// Usage: bench_settle_pass [orders]   (default 1818, three rounds)

#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "repos/entityrepo.h"
#include "services/db/dbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/ordermoneymerge.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/threadconnectionregistry.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int defaultOrders = 1818;
constexpr int linesPerOrder = 9;
constexpr qint64 storedAt = 1700000000;
constexpr qint64 incomingAt = 1700001000;

// Uuid-shaped texts in the order of `i`.
QString uuidOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2-0000-4000-8000-000000000000").arg(QLatin1String(prefix)).arg(i, 6, 10, QLatin1Char('0'));
}

// The rows of one table: as stored (older versions) and as they come.
struct Table
{
    QString name;
    QStringList columns;
    QList<QVariantList> stored;
    QJsonArray incoming;
};

template <typename T>
void add(Table &table, T record)
{
    table.name = record.tableName();
    table.columns = record.columns();
    record.setUpdatedAt(storedAt);
    table.stored << record.bindValues();
    record.setUpdatedAt(incomingAt);
    table.incoming.append(record.toJson());
}

// Every order unpaid with one full receipt and 9 lines of 1000 to 9000, no
// discount stored; with `typedRule` the incoming orders carry a rule of 10 %
// typed after the stored version, which the lines do not show yet.
QList<Table> changeSet(int orders, bool typedRule)
{
    Table orderRows, receiptRows, lineRows;
    for (int o = 0; o < orders; ++o) {
        Order order;
        order.setUuid(uuidOf("0rd", o));
        order.setNumber(QString::number(o + 1));
        order.setStatus(QStringLiteral("created"));
        order.setCreatedAt(storedAt);
        if (typedRule) {
            order.setDiscountBasePercent(1000);
            order.setDiscountRuleAt(incomingAt);
        }
        add(orderRows, order);
        Receipt receipt;
        receipt.setUuid(uuidOf("0rc", o));
        receipt.setOrderUuid(order.uuid);
        receipt.setType(QStringLiteral("full"));
        receipt.setCreatedAt(storedAt);
        add(receiptRows, receipt);
        for (int l = 0; l < linesPerOrder; ++l) {
            ReceiptItem line;
            line.setUuid(uuidOf("0it", o * linesPerOrder + l));
            line.setReceiptUuid(receipt.uuid);
            line.setMenuId(l + 1);
            line.setMenuPrice(1000 * (l + 1));
            line.setPrice(1000 * (l + 1));
            line.setQuantity(1);
            line.setTotal(1000 * (l + 1));
            line.setCreatedAt(storedAt);
            add(lineRows, line);
        }
    }
    return {orderRows, receiptRows, lineRows};
}

// A database holding the stored versions.
std::unique_ptr<DBService> storedDatabase(const QString &path, const QList<Table> &tables)
{
    auto service = std::make_unique<DBService>(path, createMigrations(), createCumulativeMigration());
    service->run();
    for (const Table &t : tables)
        AsyncSQLQuery::run([&t] { EntityRepo::writeSync(t.name, t.columns, t.stored); }).waitForFinished();
    DbTuning::checkpoint(service->database(), QStringLiteral("bench"));
    return service;
}

// Milliseconds of the whole pass (merge and settle) through EntitiesUpdater.
double timePass(const QString &path, const QList<Table> &tables, const QJsonObject &changes)
{
    const std::unique_ptr<DBService> service = storedDatabase(path, tables);
    EntitiesUpdater updater(nullptr);
    QElapsedTimer timer;
    timer.start();
    waitWithEventLoop(updater.update(changes));
    return timer.nsecsElapsed() / 1e6;
}

// Milliseconds of the settle alone over the orders, on a database that holds
// the incoming rows as the merge wrote them; the tables it wrote in `wrote`.
double timeSettle(const QString &path, const QList<Table> &tables, QStringList *wrote)
{
    const std::unique_ptr<DBService> service = storedDatabase(path, tables);
    QList<Table> written = tables;
    for (Table &t : written) {
        t.stored.clear();
        for (const QJsonValue &row : std::as_const(t.incoming)) {
            QVariantList values;
            for (const QString &column : std::as_const(t.columns))
                values << row.toObject().value(column).toVariant();
            t.stored << values;
        }
        AsyncSQLQuery::run([&t] { EntityRepo::writeSync(t.name, t.columns, t.stored); }).waitForFinished();
    }
    return AsyncSQLQuery::run([&tables, wrote] {
               OrderMoneyMerge money(nullptr, nullptr);
               for (const Table &t : tables) {
                   QSet<QString> uuids;
                   for (const QJsonValue &row : t.incoming)
                       uuids.insert(row.toObject().value(QStringLiteral("uuid")).toString());
                   money.name(t.name, uuids);
               }
               ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
               QElapsedTimer timer;
               timer.start();
               const QSet<QString> tablesWritten = money.settle();
               const double ms = timer.nsecsElapsed() / 1e6;
               transaction.commit();
               *wrote = QStringList(tablesWritten.cbegin(), tablesWritten.cend());
               wrote->sort();
               return ms;
           })
        .result();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int orders = argc > 1 ? QByteArray(argv[1]).toInt() : defaultOrders;
    if (orders < 1) {
        std::fprintf(stderr, "usage: %s [orders]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    constexpr int rounds = 3;
    for (const bool typedRule : {false, true}) {
        const QList<Table> tables = changeSet(orders, typedRule);
        qsizetype rows = 0;
        QJsonObject changes;
        for (const Table &t : tables) {
            rows += t.incoming.size();
            changes.insert(t.name, t.incoming);
        }
        QList<double> passes, settles;
        QStringList wrote;
        for (int round = 0; round < rounds; ++round) {
            passes << timePass(dir.filePath(QStringLiteral("pass-%1-%2.db").arg(typedRule).arg(round)), tables, changes);
            settles << timeSettle(dir.filePath(QStringLiteral("settle-%1-%2.db").arg(typedRule).arg(round)), tables,
                                  &wrote);
        }
        const double pass = median(passes);
        const double settle = median(settles);
        const double without = pass - settle;
        std::printf("%s: %lld rows of %d orders; median: pass %.1f ms, settle alone %.1f ms (wrote: %s), pass "
                    "without the settle %.1f ms, ratio %.2f (target: at most %.1f)\n",
                    typedRule ? "a rule typed on every order" : "the money as stored", qlonglong(rows), orders, pass,
                    settle, wrote.isEmpty() ? "nothing" : qPrintable(wrote.join(QLatin1Char(','))), without,
                    pass / without, typedRule ? 1.5 : 1.3);
    }
    return 0;
}
