// Lists the menu of one order (3,000 menu items, 300 discounts, 40 taps)
// through MenuViewLogic::menuView, rows mapped, and runs the same statement
// in the sqlite3 command-line shell on the same file (process start and
// output included); prints the median of both over several rounds and their
// ratio.

#include "logic/menuviewlogic.h"
#include "viewseed.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int menus = 3000;
constexpr int discounts = 300;
constexpr int taps = 40;
constexpr int rounds = 7;
const char *const order = "o-bench";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    const SeededPoint point(shell, catalogueSeed(menus, discounts, taps) + orderSeed(QLatin1String(order), 60));
    if (!point.ok)
        return 1;

    // The shell runs the very text the query runs, the order uuid written in.
    const bool ordered = SeededPoint::orderedAggregates();
    const QString script =
        point.script(QStringLiteral("menu.sql"), {MenuViewLogic::statement(ordered).arg(QLatin1String(order))});
    if (script.isEmpty())
        return 1;

    QList<double> ours, theirs;
    qsizetype rows = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QFuture<QList<MenuRow>> view = MenuViewLogic().menuView(QLatin1String(order));
        waitWithEventLoop(QFuture<void>(view));
        rows = view.result().size();
        ours << timer.nsecsElapsed() / 1e6;
        double ms = 0;
        if (!runShell(shell, point.db, script, &ms))
            return 1;
        theirs << ms;
        std::printf("round %d: menuView %.2f ms, sqlite3 shell %.2f ms\n", round + 1, ours.last(), theirs.last());
    }
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("menu items: %d, discounts: %d, taps: %d, rows: %lld, ordered aggregates: %s\n", menus, discounts,
                taps, qlonglong(rows), ordered ? "yes" : "no (3.40 form)");
    std::printf("median: menuView %.2f ms, sqlite3 shell %.2f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}
