#pragma once

// What the benchmarks of the real main window share: the board seeded with
// open orders of 8 items each (one transaction), and the window walked to the
// all-orders page over it.

#include "windowfixture.h"

#include <QSqlDatabase>

#include <cstdio>
#include <memory>

constexpr int benchItemsPerOrder = 8;

// `count` orders of the general shift, oldest first, each with one receipt and
// 8 ready items over 12 menu entries of two departments; tables in two halls.
inline void seedBenchOrders(WindowFixture &fixture, int count)
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    BoardSeed &seed = fixture.seed;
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
    const QStringList ready(benchItemsPerOrder, QStringLiteral("ready"));
    for (int n = 0; n < count; ++n) {
        BoardSeed::OrderRow row;
        row.createdAt = 1700000000 + n;
        row.createdBy = 1;
        row.tableUuid = tables.at(n % tables.size());
        QList<int> menus;
        for (int i = 0; i < benchItemsPerOrder; ++i)
            menus << 1 + (n + i) % 12;
        fixture.order(n + 1, ready, row, menus);
    }
    db.commit();
}

// Once per program: the settings store in `settingsDir`, then a fresh point
// database with `count` orders and the window loaded at 1280 x 776 and walked
// to the all-orders page; null (after a message) when it does not get there.
inline std::unique_ptr<WindowFixture> openBenchBoard(const QTemporaryDir &settingsDir, int count)
{
    prepareShellTests(settingsDir);
    auto fixture = std::make_unique<WindowFixture>();
    seedBenchOrders(*fixture, count);
    if (!fixture->load(count, QSize(1280, 776)) || !fixture->showOrders()) {
        std::fprintf(stderr, "the window did not reach the orders page with %d orders\n", count);
        return nullptr;
    }
    return fixture;
}
