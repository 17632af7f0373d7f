// Writes 10,000 entities of 20 columns through EntityRepo into a fresh database
// file, then the same rows as one transaction of plain INSERT statements through
// the sqlite3 command-line shell (process start included), and prints both
// times and their ratio.

#include "entities/syncentityv2.h"
#include "repos/entityrepo.h"
#include "services/db/dbservice.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int entityCount = 10000;
constexpr int rounds = 3;

class BenchEntity : public SyncEntityV2Of<BenchEntity>
{
    Q_GADGET
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString shift_uuid MEMBER shift_uuid)
    Q_PROPERTY(QString table_uuid MEMBER table_uuid)
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(bool is_closed MEMBER is_closed)
    Q_PROPERTY(bool is_paid MEMBER is_paid)
    Q_PROPERTY(int number_guests MEMBER number_guests STORED false)
    Q_PROPERTY(int discount_id MEMBER discount_id)
    Q_PROPERTY(double discount_base_percent MEMBER discount_base_percent)
    Q_PROPERTY(qlonglong discount_base_sum MEMBER discount_base_sum)
    Q_PROPERTY(qlonglong total MEMBER total)
    Q_PROPERTY(int created_by MEMBER created_by)
    Q_PROPERTY(qlonglong closed_at MEMBER closed_at)
    Q_PROPERTY(qlonglong deleted_at MEMBER deleted_at)
    Q_PROPERTY(QString client_uuid MEMBER client_uuid)
public:
    int id = 0;
    QString shift_uuid;
    QString table_uuid;
    QString number;
    QString status;
    QString comment;
    bool is_closed = false;
    bool is_paid = false;
    int number_guests = 0;
    int discount_id = 0;
    double discount_base_percent = 0;
    qlonglong discount_base_sum = 0;
    qlonglong total = 0;
    int created_by = 0;
    qlonglong closed_at = 0;
    qlonglong deleted_at = 0;
    QString client_uuid;

    QString tableName() const override { return QStringLiteral("bench"); }
};

const char *schema =
    "CREATE TABLE bench (id INTEGER, shift_uuid TEXT, table_uuid TEXT, number TEXT, status TEXT, "
    "comment TEXT, is_closed INTEGER DEFAULT 0, is_paid INTEGER DEFAULT 0, number_guests INTEGER, "
    "discount_id INTEGER, discount_base_percent NUMERIC, discount_base_sum INTEGER, total INTEGER, "
    "created_by INTEGER, closed_at INTEGER, deleted_at INTEGER, client_uuid TEXT, uuid TEXT NOT NULL, "
    "created_at INTEGER, updated_at INTEGER, UNIQUE (\"uuid\" ASC) ON CONFLICT REPLACE)";

QList<BenchEntity> entities()
{
    QList<BenchEntity> list;
    list.reserve(entityCount);
    for (int i = 0; i < entityCount; ++i) {
        BenchEntity e;
        e.uuid = QStringLiteral("2f1c%1-0000-4000-8000-%2").arg(i, 4, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0'));
        e.id = i + 1;
        e.shift_uuid = QStringLiteral("shift-%1").arg(i % 13);
        e.table_uuid = i % 4 ? QStringLiteral("table-%1").arg(i % 40) : QString();
        e.number = QString::number(1000 + i);
        e.status = i % 2 ? QStringLiteral("ready") : QStringLiteral("created");
        e.comment = QStringLiteral("guest's note #%1").arg(i);
        e.is_closed = i % 3 == 0;
        e.is_paid = i % 5 == 0;
        e.number_guests = i % 6;
        e.discount_id = i % 9;
        e.discount_base_percent = (i % 20) / 2.0;
        e.discount_base_sum = i * 10;
        e.total = qlonglong(i) * 12345;
        e.created_by = 7;
        e.closed_at = i % 3 == 0 ? 1700000000 + i : 0;
        e.client_uuid = i % 7 ? QString() : QStringLiteral("client-%1").arg(i);
        e.created_at = 1690000000 + i;
        e.updated_at = 1690000100 + i;
        list << e;
    }
    return list;
}

qlonglong rowCount(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT count(*) FROM bench")) && query.next() ? query.value(0).toLongLong() : -1;
}

// Milliseconds for EntityRepo::insert of the whole list, issued on the main
// thread as the application does, until its future has finished.
double timeProject(const QString &path, const QList<BenchEntity> &list)
{
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    QSqlQuery(service.database()).exec(QString::fromLatin1(schema));

    QElapsedTimer timer;
    timer.start();
    QFuture<void> written = EntityRepo::insertAsGiven(list);
    waitWithEventLoop(written);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (rowCount(service.database()) != entityCount)
        std::fprintf(stderr, "project: wrong row count\n");
    return ms;
}

// Milliseconds for the shell to run the same rows as plain INSERT statements in
// one transaction, on a fresh file with the same schema in write-ahead logging.
double timeShell(const QString &shell, const QTemporaryDir &dir, int round, const QList<BenchEntity> &list)
{
    const QString db = dir.filePath(QStringLiteral("shell-%1.db").arg(round));
    const QString setup = dir.filePath(QStringLiteral("setup.sql"));
    const QString script = dir.filePath(QStringLiteral("insert.sql"));
    {
        QFile file(setup);
        file.open(QIODevice::WriteOnly);
        QTextStream(&file) << "PRAGMA journal_mode=WAL;\n" << schema << ";\n";
    }
    if (!QFile::exists(script)) {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        QTextStream out(&file);
        const QString head = QStringLiteral("INSERT INTO `bench` (%1) VALUES ").arg(list.first().columns().join(QStringLiteral(", ")));
        out << "BEGIN;\n";
        for (const BenchEntity &e : list)
            out << head << e.sqlValues() << ";\n";
        out << "COMMIT;\n";
    }
    double ms = 0;
    if (!runShell(shell, db, setup) || !runShell(shell, db, script, &ms))
        return -1;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    QTemporaryDir dir;
    QElapsedTimer build;
    build.start();
    const QList<BenchEntity> list = entities();
    std::printf("entities: %d of %lld columns (built in %.1f ms)\n", entityCount,
                qlonglong(list.first().columns().size()), build.nsecsElapsed() / 1e6);

    QList<double> project, shellTimes;
    for (int round = 0; round < rounds; ++round) {
        project << timeProject(dir.filePath(QStringLiteral("project-%1.db").arg(round)), list);
        shellTimes << timeShell(shell, dir, round, list);
        std::printf("round %d: EntityRepo %.1f ms, sqlite3 shell %.1f ms\n", round + 1, project.last(),
                    shellTimes.last());
    }
    const double p = median(project);
    const double s = median(shellTimes);
    std::printf("median: EntityRepo %.1f ms, sqlite3 shell %.1f ms, EntityRepo/shell time ratio %.2f "
                "(target: at most 2.00)\n", p, s, p / s);
    return 0;
}

#include "bulk_upsert.moc"
