// Lists an order of 300 receipt items, half of them with modifiers, through
// ReceiptItemViewLogic::receiptItemView (grouped, as terminals run it), and
// runs the same statements in the sqlite3 command-line shell on the same file:
// the view's statement, then the modifiers statement of every row that has
// modifiers (process start and output included). Prints the median of both
// over several rounds and their ratio.

#include "appcore/appenv.h"
#include "logic/receiptitemviewlogic.h"
#include "viewseed.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int items = 300;
constexpr int rounds = 7;
const char *const order = "o-bench";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString shell = sqliteShell();
    if (shell.isEmpty())
        return 1;
    const SeededPoint point(shell, catalogueSeed(300, 30, 4) + orderSeed(QLatin1String(order), items));
    if (!point.ok)
        return 1;

    AppEnv env;
    QFuture<QList<ReceiptItemRow>> first = ReceiptItemViewLogic().receiptItemView(QLatin1String(order), &env);
    waitWithEventLoop(QFuture<void>(first));
    const QList<ReceiptItemRow> viewRows = first.result();

    // The shell runs the very texts the query runs, the uuids written in.
    const bool ordered = SeededPoint::orderedAggregates();
    QStringList statements{ReceiptItemViewLogic::groupedStatement(ordered).arg(
        QLatin1String(order), ReceiptItemViewLogic::shiftFilter())};
    int modified = 0;
    for (const ReceiptItemRow &row : viewRows) {
        if (!row.is_have_mod)
            continue;
        statements << ReceiptItemViewLogic::modifiersStatement().arg(row.uuid);
        ++modified;
    }
    const QString script = point.script(QStringLiteral("items.sql"), statements);
    if (script.isEmpty())
        return 1;

    QList<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QFuture<QList<ReceiptItemRow>> view = ReceiptItemViewLogic().receiptItemView(QLatin1String(order), &env);
        waitWithEventLoop(QFuture<void>(view));
        if (view.result().size() != viewRows.size())
            std::fprintf(stderr, "the rows changed between rounds\n");
        ours << timer.nsecsElapsed() / 1e6;
        double ms = 0;
        if (!runShell(shell, point.db, script, &ms))
            return 1;
        theirs << ms;
        std::printf("round %d: receiptItemView %.2f ms, sqlite3 shell %.2f ms\n", round + 1, ours.last(),
                    theirs.last());
    }
    const double a = median(ours);
    const double b = median(theirs);
    std::printf("items: %d, rows: %lld, rows with modifiers: %d, ordered aggregates: %s\n", items,
                qlonglong(viewRows.size()), modified, ordered ? "yes" : "no (3.40 form)");
    std::printf("median: receiptItemView %.2f ms, sqlite3 shell %.2f ms, ratio %.2f\n", a, b, a / b);
    return 0;
}
