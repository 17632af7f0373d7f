#pragma once

// What the benchmarks of the real main window share: the board seeded with
// open orders of 8 items each, and the window walked to the all-orders page
// over it. The orders are written by a separate run of the same program
// (`--seed`), so that the memory and threads spent on writing them are not
// counted as the window's.

#include "windowfixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>

#include <cstdio>
#include <cstring>
#include <memory>

constexpr int benchItemsPerOrder = 8;

// `count` orders of the shift, oldest first, each with one receipt and 8
// ready items over 12 menu entries of two departments; tables in two halls.
// One transaction.
inline void seedBenchOrders(QSqlDatabase db, const QString &shiftUuid, int count)
{
    db.transaction();
    BoardSeed seed(db);
    seed.user(1, QStringLiteral("Анна"), QStringLiteral("Смирнова"), QStringLiteral("Официант"));
    seed.department(1, QStringLiteral("Кухня"), QStringLiteral("#F36E0E"));
    seed.department(2, QStringLiteral("Бар"), QStringLiteral("#009CF3"));
    for (int id = 1; id <= 12; ++id)
        seed.menu({.id = id, .name = QStringLiteral("Блюдо %1").arg(id), .departmentId = 1 + id % 2});
    const QString hall = seed.hall(QStringLiteral("Основной зал"));
    const QString terrace = seed.hall(QStringLiteral("Терраса"));
    QStringList tables;
    for (int t = 1; t <= 20; ++t)
        tables << seed.table(t % 2 ? hall : terrace, QString::number(t));
    for (int n = 0; n < count; ++n) {
        const qint64 createdAt = 1700000000 + n;
        const QString order = seed.order({.shiftUuid = shiftUuid,
                                          .number = QString::number(n + 1),
                                          .createdAt = createdAt,
                                          .tableUuid = tables.at(n % tables.size()),
                                          .createdBy = 1});
        const QString receipt = seed.receipt(order);
        for (int i = 0; i < benchItemsPerOrder; ++i)
            seed.item(receipt, {.menuId = 1 + (n + i) % 12, .status = QStringLiteral("ready"), .createdAt = createdAt});
    }
    db.commit();
}

// True when the program was started to seed a database: `--seed <file> <shift uuid> <orders>`.
inline bool isBenchSeedRun(int argc, char *argv[])
{
    return argc == 5 && std::strcmp(argv[1], "--seed") == 0;
}

// The seeding run: writes the orders into the point database file and ends; 0 on success.
inline int runBenchSeed(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-seed"));
        db.setDatabaseName(args.at(2));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(args.at(2)));
            return 1;
        }
        seedBenchOrders(db, args.at(3), args.at(4).toInt());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-seed"));
    return 0;
}

// Once per program: the settings store in `settingsDir`, then a fresh point
// database, `count` orders written into it by a seeding run of this program,
// and the window loaded at 1280 x 776 and walked to the all-orders page; null
// (after a message) when it does not get there.
inline std::unique_ptr<WindowFixture> openBenchBoard(const QTemporaryDir &settingsDir, int count)
{
    prepareShellTests(settingsDir);
    auto fixture = std::make_unique<WindowFixture>();
    const QStringList args{QStringLiteral("--seed"), fixture->shell.dir.filePath(QStringLiteral("point.db")),
                           fixture->shift.uuidValue(), QString::number(count)};
    if (QProcess::execute(QCoreApplication::applicationFilePath(), args) != 0) {
        std::fprintf(stderr, "the orders could not be written\n");
        return nullptr;
    }
    if (!fixture->load(count, QSize(1280, 776)) || !fixture->showOrders()) {
        std::fprintf(stderr, "the window did not reach the orders page with %d orders\n", count);
        return nullptr;
    }
    return fixture;
}
