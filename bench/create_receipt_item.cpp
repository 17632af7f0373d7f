// Adds a line through the dispatcher ("create_receipt_item", the whole run:
// transaction, pricing, the order's discounts spread again, only changed rows
// stored and journalled) to an order of 10 lines and to one of 200, and
// prints the median times of both and their ratio (target: at most 3).
// After each timed run the added line and the journal rows are taken away
// again, untimed, so every round sees the same order.

#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "menuseed.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace FlowRecords;

namespace {

constexpr int Rounds = 31;

void seedOrder(FlowBench &bench, const QString &orderUuid, int lines)
{
    bench.store(order(orderUuid));
    Receipt r = receipt(QStringLiteral("r-") + orderUuid, orderUuid);
    r.legal_entity_uuid = QStringLiteral("le-1");
    r.taxation = QStringLiteral("osn");
    bench.store(r);
    QList<ReceiptItem> items;
    for (int i = 0; i < lines; ++i) {
        ReceiptItem line = item(QStringLiteral("%1-%2").arg(orderUuid).arg(i), r.uuid);
        line.menu_id = 100 + i % 50;
        items << line;
    }
    bench.store(items);
}

double medianRun(FlowBench &bench, const QString &orderUuid)
{
    bench.env().selectedOrder.set(order(orderUuid));
    QList<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const FlowBench::Outcome outcome =
            bench.dispatch(QStringLiteral("create_receipt_item"), {{"id", 7}, {"qty", 1}});
        times << timer.nsecsElapsed() / 1e6;
        if (!outcome.ok) {
            std::fprintf(stderr, "run failed: %s %s\n", qPrintable(outcome.message), qPrintable(outcome.description));
            std::exit(1);
        }
        bench.exec(QStringLiteral("DELETE FROM receipt_item WHERE created_by = 5"));
        bench.exec(QStringLiteral("DELETE FROM sync"));
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FlowBench bench;
    User user;
    user.id = 5;
    user.access = QString(30, QLatin1Char('a'));
    bench.env().user.set(user);
    bench.openShift();
    for (const QString &sql :
         MenuSeed::split({MenuSeed::menu(7, 1, QStringLiteral("legal_entity_uuid = 'le-1', taxation = 'osn'"))}))
        bench.exec(sql);
    seedOrder(bench, QStringLiteral("o-10"), 10);
    seedOrder(bench, QStringLiteral("o-200"), 200);

    medianRun(bench, QStringLiteral("o-10")); // warm-up
    const double small = medianRun(bench, QStringLiteral("o-10"));
    const double large = medianRun(bench, QStringLiteral("o-200"));
    std::printf("create_receipt_item, median of %d runs\n", Rounds);
    std::printf("%8s %12s\n", "lines", "ms");
    std::printf("%8d %12.3f\n", 10, small);
    std::printf("%8d %12.3f\n", 200, large);
    std::printf("ratio %.2f (median(200) / median(10), target: at most 3)\n", large / std::max(0.001, small));
    return 0;
}
