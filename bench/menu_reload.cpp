// Reloads the menu list model (MenuModel::update, issued on the main thread as
// the environment issues it, until the new list is in place) over 20,000 menu
// rows, then runs the same SELECT through the sqlite3 command-line shell
// (process start included, rows written to /dev/null), in one run, and prints
// both times and their ratio.

#include "models/menumodel.h"
#include "services/db/dbservice.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int MenuRows = 20000;
constexpr int Rounds = 5;
const char *const LoadSql =
    "SELECT * FROM menu WHERE is_active = 1 AND deleted_at IS NULL ORDER BY COALESCE(sort_position, 2147483647), id";

bool fill(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral(
        "INSERT INTO menu (id, uuid, category_id, department_id, name, vat, taxation, price, is_bulk, is_active, "
        "is_free_price, sort_position, image, icon, icon_color, description, compound, allergens, protein, fat, "
        "carbohydrate, kilocalories, nomenclature_id, legal_entity_uuid, kkt_payment_object_id, measurement, "
        "created_at, updated_at, deleted_at) VALUES (?, ?, ?, 1, ?, 'vat20', 'osn', ?, 0, ?, 0, ?, 'img.png', "
        "'icon', '#ff8800', ?, 'мука, вода', '', 1.5, 2.5, 3.5, 250, ?, 'le-1', 3, 'шт', 1700000000, 1700000100, ?)"));
    for (int id = 1; id <= MenuRows; ++id) {
        query.addBindValue(id);
        query.addBindValue(QStringLiteral("6f1c%1-0000-4000-8000-%2").arg(id, 4, 16, QLatin1Char('0')).arg(id, 12, 10, QLatin1Char('0')));
        query.addBindValue(id % 40 + 1);
        query.addBindValue(QStringLiteral("Блюдо №%1").arg(id));
        query.addBindValue(10000 + id);
        query.addBindValue(id % 50 ? 1 : 0);
        query.addBindValue((id * 7919) % 5000);
        query.addBindValue(QStringLiteral("Описание блюда %1").arg(id));
        query.addBindValue(id);
        query.addBindValue(id % 97 ? QVariant() : QVariant(1700000200));
        if (!query.exec())
            return false;
    }
    return query.exec(QStringLiteral("COMMIT"));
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
    const QString script = dir.filePath(QStringLiteral("select.sql"));
    {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        QTextStream(&file) << LoadSql << ";\n";
    }

    DBService service(path, createMigrations(), createCumulativeMigration());
    service.run();
    if (!fill(service.database())) {
        std::fprintf(stderr, "could not store the menu\n");
        return 1;
    }
    MenuModel model;
    waitWithEventLoop(model.update());
    const int listed = model.rowCount();

    QList<double> project, shellTimes;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        waitWithEventLoop(model.update());
        QCoreApplication::processEvents();
        project << timer.nsecsElapsed() / 1e6;
        double ms = 0;
        if (!runShell(shell, path, script, &ms))
            return 1;
        shellTimes << ms;
        std::printf("round %d: MenuModel::update %.1f ms, sqlite3 shell %.1f ms\n", round + 1, project.last(), ms);
    }
    const double p = median(project);
    const double s = median(shellTimes);
    std::printf("%d menu rows, %d listed\n", MenuRows, listed);
    std::printf("median: MenuModel::update %.1f ms, sqlite3 shell %.1f ms\n", p, s);
    std::printf("MenuModel::update/shell time ratio %.2f (target: at most 2.00)\n", p / s);
    return 0;
}
