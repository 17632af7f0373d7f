// Merges one change set of a peer terminal (orders, receipts, receipt items,
// payments, item status times and menu items) into a database that already
// holds half of its records in an older version, through EntitiesUpdater as the
// peer synchronisation does; then inserts the same rows as one transaction of
// plain INSERT statements through the sqlite3 command-line shell into a copy of
// the same database (process start included), and prints both times and their
// ratio.
//
// Usage: bench_sync_apply [rows]   (default 10000, three rounds; a larger
// count, e.g. 100000, runs one round and prints its time as well)

#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "repos/entityrepo.h"
#include "services/db/dbservice.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "shared/dbtuning/dbtuning.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int defaultRows = 10000;
constexpr qint64 baseTime = 1700000000;

// A record with every property set to a plausible value that varies with `i`.
template <typename T>
T record(int i, const QString &uuid)
{
    T entity;
    const QMetaObject &meta = T::staticMetaObject;
    for (int p = meta.propertyOffset(); p < meta.propertyCount(); ++p) {
        const QMetaProperty property = meta.property(p);
        const int n = p - meta.propertyOffset();
        QVariant value;
        switch (property.typeId()) {
        case QMetaType::QString:
            value = QStringLiteral("%1 %2").arg(QLatin1String(property.name())).arg((i * 31 + n) % 997);
            break;
        case QMetaType::Int: value = (i * 7 + n) % 5000 + 1; break;
        case QMetaType::LongLong: value = qlonglong(baseTime + i + n); break;
        case QMetaType::Bool: value = (i + n) % 2 == 0; break;
        case QMetaType::Double: value = (i % 40) / 4.0 + 0.25; break;
        default: break;
        }
        property.writeOnGadget(&entity, value);
    }
    entity.setUuid(uuid);
    entity.setCreatedAt(baseTime + i);
    entity.setUpdatedAt(baseTime + 100 + i);
    return entity;
}

QString uuidOf(const char *prefix, int i)
{
    return QStringLiteral("%1-%2-4000-8000-%3").arg(QLatin1String(prefix)).arg(i, 6, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
}

// One table of the change set: the incoming rows, the older versions stored
// beforehand (every second record), and the rows as literal INSERT statements.
struct Table
{
    QString name;
    QJsonArray incoming;
    QList<QVariantList> storedRows;
    QStringList columns;
    QStringList inserts;
};

template <typename T>
Table table(const char *prefix, int count, const std::function<void(T &, int)> &shape = {})
{
    Table t;
    t.name = T().tableName();
    for (int i = 0; i < count; ++i) {
        T now = record<T>(i, uuidOf(prefix, i));
        if (shape)
            shape(now, i);
        t.columns = now.columns();
        t.incoming.append(now.toJson());
        t.inserts << QStringLiteral("INSERT INTO `%1` (%2) VALUES %3;")
                         .arg(t.name, t.columns.join(QStringLiteral(", ")), now.sqlValues());
        if (i % 2 == 0) {
            T older = now;
            older.setUpdatedAt(now.updatedAtValue() - 1000000); // before every incoming time
            t.storedRows << older.bindValues();
        }
    }
    return t;
}

// The change set of `rows` rows: per ten rows one order, one receipt, five
// items, one payment, one item status time and one menu item.
QList<Table> changeSet(int rows)
{
    const int unit = rows / 10;
    return {
        table<Order>("0rd", unit),
        table<Receipt>("0rc", unit, [unit](Receipt &r, int i) { r.order_uuid = uuidOf("0rd", i % unit); }),
        table<ReceiptItem>("0it", unit * 5, [unit](ReceiptItem &r, int i) { r.receipt_uuid = uuidOf("0rc", i % unit); }),
        table<ReceiptPayment>("0pa", unit, [unit](ReceiptPayment &r, int i) { r.receipt_uuid = uuidOf("0rc", i % unit); }),
        table<ReceiptItemStatusAt>("0st", unit),
        table<Menu>("0me", unit, [](Menu &m, int i) { m.id = i + 1; }),
    };
}

qlonglong count(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
}

// Milliseconds from EntitiesUpdater::update, called on the main thread as the
// peer synchronisation calls it, until its pass has ended. The database is
// filled with the stored half first and copied to `shellCopy`.
double timeProject(const QString &path, const QString &shellCopy, const QList<Table> &tables)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    for (const Table &t : tables)
        AsyncSQLQuery::run([&t] { EntityRepo::writeSync(t.name, t.columns, t.storedRows); }).waitForFinished();
    DbTuning::checkpoint(service.database(), QStringLiteral("bench"));
    QFile::remove(shellCopy);
    QFile::copy(path, shellCopy);

    QJsonObject changes;
    for (const Table &t : tables)
        changes.insert(t.name, t.incoming);
    EntitiesUpdater updater(nullptr);
    QElapsedTimer timer;
    timer.start();
    QFuture<void> pass = updater.update(changes);
    waitWithEventLoop(pass);
    const double ms = timer.nsecsElapsed() / 1e6;

    // Every record now holds its incoming version (menu items only where stored).
    for (const Table &t : tables) {
        const qlonglong expected = t.name == QLatin1String("menu") ? t.storedRows.size() : t.incoming.size();
        const qlonglong current = count(service.database(),
                                        QStringLiteral("SELECT count(*) FROM `%1` WHERE updated_at >= %2")
                                            .arg(t.name).arg(baseTime + 100));
        if (current != expected)
            std::fprintf(stderr, "project: %s holds %lld current rows, expected %lld\n", qPrintable(t.name),
                         current, expected);
    }
    return ms;
}

// Milliseconds for the shell to run the same rows as plain INSERT statements in
// one transaction on the copy of the database.
double timeShell(const QString &shell, const QString &db, const QString &script, const QList<Table> &tables)
{
    if (!QFile::exists(script)) {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        QTextStream out(&file);
        out << "BEGIN;\n";
        for (const Table &t : tables)
            for (const QString &insert : t.inserts)
                out << insert << '\n';
        out << "COMMIT;\n";
    }
    double ms = 0;
    return runShell(shell, db, script, &ms) ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : defaultRows;
    if (rows < 10) {
        std::fprintf(stderr, "usage: %s [rows, at least 10]\n", argv[0]);
        return 2;
    }
    const int rounds = rows > defaultRows ? 1 : 3;
    QTemporaryDir dir;
    const QList<Table> tables = changeSet(rows);
    int total = 0;
    for (const Table &t : tables) {
        std::printf("%s: %lld incoming, %lld stored\n", qPrintable(t.name), qlonglong(t.incoming.size()),
                    qlonglong(t.storedRows.size()));
        total += t.incoming.size();
    }

    QList<double> project, shellTimes;
    for (int round = 0; round < rounds; ++round) {
        const QString shellDb = dir.filePath(QStringLiteral("shell-%1.db").arg(round));
        project << timeProject(dir.filePath(QStringLiteral("project-%1.db").arg(round)), shellDb, tables);
        shellTimes << timeShell(shell, shellDb, dir.filePath(QStringLiteral("insert.sql")), tables);
        std::printf("round %d: EntitiesUpdater %.1f ms, sqlite3 shell %.1f ms\n", round + 1, project.last(),
                    shellTimes.last());
    }
    const double p = median(project);
    const double s = median(shellTimes);
    std::printf("%d rows, median: EntitiesUpdater %.1f ms, sqlite3 shell %.1f ms, EntitiesUpdater/shell time "
                "ratio %.2f (target: at most 1.20)\n",
                total, p, s, p / s);
    return 0;
}
