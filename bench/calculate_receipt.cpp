// Spreads an order-wide discount (a fixed sum, then a percent) over an order
// of 1,000 lines and over one of 100, every line on its own menu position and
// every fifth line with two recipe changes, and prints the median times of
// MathCoreService::calculateReceipt for both and their ratio (target: at most
// 12, and at most 5 ms at 1,000 lines). Timed as the flows call it: on rows
// the caller hands over (moved in, changed in place), each round on its own
// copy of the order made before the clock starts. The same figures for a
// content the caller keeps (the calculation copies it) follow for comparison.

#include "appcore/appenv.h"
#include "logic/logicservice.h"
#include "benchpoint.h"
#include "services/mathcore/mathcoreservice.h"
#include "sqliteshell.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdio>
#include <utility>

namespace {

constexpr int MenuRows = 1000;
constexpr int Rounds = 21;

bool fillMenu(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN")))
        return false;
    query.prepare(QStringLiteral("INSERT INTO menu (id, uuid, category_id, name, price, is_bulk, is_active, "
                                 "is_free_price, sort_position, created_at, updated_at, max_discount_percent) "
                                 "VALUES (?, ?, 1, ?, ?, 0, 1, 0, ?, 1, 1, ?)"));
    for (int id = 1; id <= MenuRows; ++id) {
        query.addBindValue(id);
        query.addBindValue(QStringLiteral("m-%1").arg(id));
        query.addBindValue(QStringLiteral("Блюдо %1").arg(id));
        query.addBindValue(1000 + id);
        query.addBindValue(id);
        query.addBindValue(id % 3 ? 100.0 : 30.0);
        if (!query.exec())
            return false;
    }
    return query.exec(QStringLiteral("COMMIT"));
}

OrderCalculation order(int lines, const QString &calcType)
{
    OrderCalculation calculation;
    calculation.content.order.setUuid(QStringLiteral("o-1"));
    Receipt receipt;
    receipt.setUuid(QStringLiteral("r-1"));
    receipt.order_uuid = QStringLiteral("o-1");
    calculation.content.receipts << receipt;
    for (int i = 0; i < lines; ++i) {
        ReceiptItem item;
        item.setUuid(QStringLiteral("i-%1").arg(i, 5, 10, QLatin1Char('0')));
        item.receipt_uuid = QStringLiteral("r-1");
        item.created_at = 1700000000 + (i * 7919) % lines;
        item.menu_id = 1 + i % MenuRows;
        item.menu_price = 1000 + i;
        item.quantity = 1 + (i % 4) * 0.5;
        item.min_price = i % 10 ? 0 : 500;
        item.max_discount_percent = item.menu_id % 3 ? 100.0 : 30.0;
        item.is_recipe_change = i % 5 == 0;
        calculation.content.items << item;
        for (int c = 0; item.is_recipe_change && c < 2; ++c) {
            ReceiptItemRecipeChange change;
            change.setUuid(QStringLiteral("c-%1-%2").arg(i).arg(c));
            change.receipt_item_uuid = item.uuid;
            change.total = 100 + c;
            change.quantity = 1;
            calculation.content.recipe_changes << change;
        }
    }
    calculation.rule.calc_type = calcType;
    calculation.rule.percent = 1250;
    calculation.rule.sum = 99999;
    return calculation;
}

// An order of its own, every list copied, as a flow holds the rows it has just read.
OrderCalculation ownCopy(const OrderCalculation &calculation)
{
    OrderCalculation copy = calculation;
    copy.content.receipts.detach();
    copy.content.items.detach();
    copy.content.recipe_changes.detach();
    return copy;
}

void check(const OrderContent &a, const OrderContent &b, qsizetype lines)
{
    if (a.items.size() != lines || b.receipts.first().discount_amount <= 0)
        std::fprintf(stderr, "unexpected result\n");
}

// Milliseconds for one spread of each rule over rows handed over.
double timeOnce(const MathCoreService &math, const OrderCalculation &sum, const OrderCalculation &percent)
{
    OrderCalculation ownSum = ownCopy(sum);
    OrderCalculation ownPercent = ownCopy(percent);
    QElapsedTimer timer;
    timer.start();
    const OrderContent a = math.calculateReceipt(std::move(ownSum));
    const OrderContent b = math.calculateReceipt(std::move(ownPercent));
    const double ms = timer.nsecsElapsed() / 1e6 / 2;
    check(a, b, sum.content.items.size());
    return ms;
}

// The same over rows the caller keeps.
double timeKept(const MathCoreService &math, const OrderCalculation &sum, const OrderCalculation &percent)
{
    QElapsedTimer timer;
    timer.start();
    const OrderContent a = math.calculateReceipt(sum);
    const OrderContent b = math.calculateReceipt(percent);
    const double ms = timer.nsecsElapsed() / 1e6 / 2;
    check(a, b, sum.content.items.size());
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchPoint point;
    if (!fillMenu(point.database())) {
        std::fprintf(stderr, "could not store the menu\n");
        return 1;
    }
    AppEnv env;
    waitWithEventLoop(env.menuModel.update());
    LogicService logic(&env);
    MathCoreService math(&env, &logic);

    const OrderCalculation smallSum = order(100, QStringLiteral("sum"));
    const OrderCalculation smallPercent = order(100, QStringLiteral("percent"));
    const OrderCalculation largeSum = order(1000, QStringLiteral("sum"));
    const OrderCalculation largePercent = order(1000, QStringLiteral("percent"));
    QList<double> small, large, smallKept, largeKept;
    for (int round = 0; round < Rounds; ++round) {
        small << timeOnce(math, smallSum, smallPercent);
        large << timeOnce(math, largeSum, largePercent);
        smallKept << timeKept(math, smallSum, smallPercent);
        largeKept << timeKept(math, largeSum, largePercent);
    }
    const double s = median(small);
    const double l = median(large);
    std::printf("menu positions: %d; median calculateReceipt: 100 lines %.3f ms, 1000 lines %.3f ms\n", MenuRows, s, l);
    std::printf("1000 lines against 100 lines (target: at most 12, and at most 5 ms at 1000 lines): ratio %.2f\n",
                l / s);
    const double sk = median(smallKept);
    const double lk = median(largeKept);
    std::printf("rows kept by the caller (copied by the calculation): 100 lines %.3f ms, 1000 lines %.3f ms, "
                "ratio %.2f\n",
                sk, lk, lk / sk);
    return 0;
}
