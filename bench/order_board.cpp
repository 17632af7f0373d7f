// The order board over 500 open orders of 8 items each in a fresh point
// database: the time of a full reload of the orders view model (its own
// statement and the item statement of every order, until every row has reached
// the models), then the same SELECT statements run bare through the sqlite3
// command-line shell; prints both and their ratio.

#include "appcore/appenv.h"
#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "services/db/dbservice.h"
#include "services/db/migrations/migrationlist.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int orderCount = 500;
constexpr int itemsPerOrder = 8;
constexpr int menuCount = 12;
constexpr int rounds = 5;
const QString shiftUuid = QStringLiteral("bench-shift");

QString orderUuid(int n)
{
    return QStringLiteral("bench-order-%1").arg(n, 5, 10, QLatin1Char('0'));
}

bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok)
        std::fprintf(stderr, "seed failed: %s\n", qPrintable(query.lastError().text()));
    return ok;
}

// Halls, tables, staff, departments, menu entries, and the orders with one
// receipt and 8 items in work each (statuses and menu entries varied).
bool seed(QSqlDatabase &db)
{
    bool ok = db.transaction();
    ok = ok && exec(db, QStringLiteral("INSERT INTO shift (uuid, type, number, created_at, updated_at) VALUES (?, 'general', 1, 1, 1)"),
                    {shiftUuid});
    ok = ok && exec(db, QStringLiteral("INSERT INTO hall (id, uuid, name) VALUES (1, 'hall-1', 'Зал')"));
    for (int t = 1; ok && t <= 20; ++t)
        ok = exec(db, QStringLiteral("INSERT INTO `table` (id, uuid, hall_uuid, name, x, y, width, height, shape, max_guests) "
                                     "VALUES (?, ?, 'hall-1', ?, 0, 0, 1, 1, 'square', 4)"),
                  {t, QStringLiteral("table-%1").arg(t), QStringLiteral("Стол %1").arg(t)});
    for (int u = 1; ok && u <= 5; ++u)
        ok = exec(db, QStringLiteral("INSERT INTO user_general (id, firstname, lastname, pin) VALUES (?, ?, ?, ?)"),
                  {u, QStringLiteral("Имя%1").arg(u), QStringLiteral("Фамилия%1").arg(u), QStringLiteral("%1").arg(1000 + u)});
    for (int d = 1; ok && d <= 3; ++d)
        ok = exec(db, QStringLiteral("INSERT INTO department (id, name, color) VALUES (?, ?, '#ff8800')"),
                  {d, QStringLiteral("Цех %1").arg(d)});
    for (int m = 1; ok && m <= menuCount; ++m)
        ok = exec(db, QStringLiteral("INSERT INTO menu (id, uuid, department_id, name, price, is_bulk, is_active, is_free_price, "
                                     "sort_position, created_at, updated_at, measurement) VALUES (?, ?, ?, ?, 100, 0, 1, 0, 0, 1, 1, 'шт')"),
                  {m, QStringLiteral("menu-%1").arg(m), 1 + m % 3, QStringLiteral("Блюдо %1").arg(m)});
    static const char *statuses[] = {"pending", "preparing", "ready"};
    for (int o = 0; ok && o < orderCount; ++o) {
        const QString order = orderUuid(o);
        const QString receipt = QStringLiteral("bench-receipt-%1").arg(o);
        ok = exec(db, QStringLiteral("INSERT INTO `order` (uuid, shift_uuid, table_uuid, number, status, is_paid, created_by, "
                                     "created_at, updated_at) VALUES (?, ?, ?, ?, 'created', 1, ?, ?, ?)"),
                  {order, shiftUuid, QStringLiteral("table-%1").arg(1 + o % 20), QString::number(o + 1), 1 + o % 5,
                   1700000000 + o, 1700000000 + o});
        ok = ok && exec(db, QStringLiteral("INSERT INTO receipt (uuid, order_uuid, type, created_at, updated_at) VALUES (?, ?, 'full', 1, 1)"),
                        {receipt, order});
        for (int i = 0; ok && i < itemsPerOrder; ++i)
            ok = exec(db, QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, menu_id, quantity, in_work, status, "
                                         "created_at, updated_at) VALUES (?, ?, ?, 1, 1, ?, ?, ?)"),
                      {QStringLiteral("bench-item-%1-%2").arg(o).arg(i), receipt, 1 + (o + i) % menuCount,
                       QString::fromLatin1(statuses[(o + i) % 3]), 1700000000 + o + i, 1700000000 + o + i});
    }
    return ok && db.commit();
}

// Turns the event loop and waits for the pool until no work is left: every
// statement has run and every row has reached its model.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    }
    QCoreApplication::processEvents();
}

double timeReload(const std::function<void()> &start)
{
    QElapsedTimer timer;
    timer.start();
    start();
    settle();
    return timer.nsecsElapsed() / 1e6;
}

// The statement with its values as the shell takes them: numbered parameters.
QString shellStatement(const std::pair<QString, QVariantList> &query, QTextStream &out)
{
    QString sql;
    int n = 0;
    for (const QChar c : query.first)
        sql += c == QLatin1Char('?') ? QStringLiteral("?%1").arg(++n) : QString(c);
    out << ".parameter clear\n";
    for (int i = 0; i < query.second.size(); ++i)
        out << ".parameter set ?" << (i + 1) << " '" << query.second.at(i).toString() << "'\n";
    sql = sql.trimmed();
    return sql.endsWith(QLatin1Char(';')) ? sql : sql + QLatin1Char(';');
}

// Writes two scripts: the board's statement and every order's item statement
// with their parameters, and the same parameter settings without the statements.
void writeScripts(const QString &statements, const QString &baseline, const TermianlConfig &config)
{
    QFile full(statements), bare(baseline);
    full.open(QIODevice::WriteOnly);
    bare.open(QIODevice::WriteOnly);
    QTextStream out(&full), base(&bare);
    out << ".parameter init\n";
    base << ".parameter init\n";
    const auto add = [&](const std::pair<QString, QVariantList> &query) {
        const QString sql = shellStatement(query, out);
        out << sql << "\n";
        shellStatement(query, base);
    };
    add(SqlOrdersViewModel::query(shiftUuid, config));
    for (int o = 0; o < orderCount; ++o)
        add(SqlOrderItemsModel::query(orderUuid(o), config));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("point.db"));
    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    QSqlDatabase db = service.database();
    if (!seed(db))
        return 1;
    std::printf("orders: %d with %d items each, %d threads in the pool\n", orderCount, itemsPerOrder,
                QThreadPool::globalInstance()->maxThreadCount());

    AppEnv env;
    Shift shift;
    shift.setUuid(shiftUuid);
    shift.created_at = 1;
    env.generalShift.set(shift);
    SqlOrdersViewModel model(&env);
    const double first = timeReload([&] { model.update(); });
    if (model.rowCount() != orderCount) {
        std::fprintf(stderr, "the board lists %d orders\n", model.rowCount());
        return 1;
    }
    const auto reloadTimes = [&] {
        QList<double> times;
        for (int round = 0; round < rounds; ++round)
            times << timeReload([&] { Q_EMIT env.tablesChanged({QStringLiteral("receipt_item")}); });
        return times;
    };
    const QList<double> reloads = reloadTimes();
    // The same with the statements one after another, as the shell runs them.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QList<double> serialReloads = reloadTimes();
    pool->setMaxThreadCount(threads);

    const QString statements = dir.filePath(QStringLiteral("board.sql"));
    const QString baseline = dir.filePath(QStringLiteral("baseline.sql"));
    writeScripts(statements, baseline, env.terminalConfig.get());
    QList<double> bare, startup;
    for (int round = 0; round < rounds; ++round) {
        double ms = 0;
        if (!runShell(shell, path, statements, &ms))
            return 1;
        bare << ms;
        if (!runShell(shell, path, baseline, &ms))
            return 1;
        startup << ms;
    }

    const double reload = median(reloads);
    const double serialReload = median(serialReloads);
    const double shellTotal = median(bare);
    const double shellNet = std::max(0.001, shellTotal - median(startup));
    std::printf("first load (creates the %d item models): %.1f ms\n", orderCount, first);
    std::printf("full reload of the orders view model (median of %d): %.1f ms; with one pool thread: %.1f ms\n",
                rounds, reload, serialReload);
    std::printf("the same %d SELECT statements in the sqlite3 shell: %.1f ms with process start, %.1f ms without\n",
                orderCount + 1, shellTotal, shellNet);
    std::printf("model/bare time ratio: %.2f (against the statements alone: %.2f; target: at most 2.00)\n",
                reload / shellTotal, reload / shellNet);
    std::printf("with one pool thread: %.2f (against the statements alone: %.2f)\n", serialReload / shellTotal,
                serialReload / shellNet);
    return 0;
}
