// The backlog of a terminal whose master was away, over the peer link.
// Terminal B (user id 2) makes N status changes of one order while its master
// A (user id 1) is stopped; A then starts again, and the benchmark times from
// A's being ready (signed in, its peer synchronisation listening) until B has every change confirmed (nothing unsent) and A holds
// the last one. It does so twice, each over fresh data folders: with the
// backlog in batches of 500 rows, as terminals run it, and with all rows in
// one change set; it prints both and their ratio.
//
// Usage: bench_peer_backlog [changes]   (default 20000)

#include "backofficefixture.h"
#include "peernetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
const QString Order = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");

int number(const QString &answer)
{
    return answer.section(QLatin1Char(' '), 1).toInt();
}

// Milliseconds from A ready until B has nothing unsent and A holds the last change; -1 on a failure.
double backlogMs(int changes, int batchRows)
{
    BackOfficeFixture office;
    PeerNetwork network(office.port());
    const QStringList batch{QStringLiteral("--backlog-rows"), QString::number(batchRows)};
    PeerNetwork::Terminal *a = &network.start(QStringLiteral("BA"), 1, batch);
    PeerNetwork::Terminal &b = network.start(QStringLiteral("BB"), 2, batch);
    const auto linked = [&](PeerNetwork::Terminal &terminal, int peers) {
        return PeerNetwork::waitUntil(
            [&] { return terminal.command(QStringLiteral("peers")) == QStringLiteral("peers %1").arg(peers); }, 20000);
    };
    if (!linked(b, 1)) {
        std::fprintf(stderr, "the terminals did not connect\n");
        return -1;
    }
    a->kill();
    if (!linked(b, 0)) {
        std::fprintf(stderr, "B did not see A go\n");
        return -1;
    }
    const QString burst = b.command(QStringLiteral("burst %1 %2").arg(changes).arg(Order), 1800000);
    if (!burst.startsWith(QLatin1String("burst "))) {
        std::fprintf(stderr, "terminal B failed: %s\n", qPrintable(burst));
        return -1;
    }
    const int unsent = number(b.command(QStringLiteral("unsent")));
    a = &network.start(QStringLiteral("BA"), 1, batch);
    QElapsedTimer clock;
    clock.start();
    const bool done = PeerNetwork::waitUntil(
        [&] { return b.command(QStringLiteral("unsent")) == QLatin1String("unsent 0"); }, 600000);
    const QString last = QStringLiteral("b%1").arg(changes - 1);
    if (!done || a->command(QStringLiteral("await %1 %2").arg(Order, last), 600000) != QLatin1String("reached")) {
        std::fprintf(stderr, "the backlog did not reach A\n");
        return -1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  batches of %6d rows: %d rows unsent on B, all confirmed by A in %.1f ms\n", batchRows, unsent, ms);
    return ms;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    std::printf("changes made on B while its master was away: %d\n", changes);
    const double batched = backlogMs(changes, 500);
    const double oneSet = backlogMs(changes, changes + 1000);
    if (batched < 0 || oneSet < 0)
        return 1;
    std::printf("backlog in batches of 500: %10.1f ms (from A ready)\n", batched);
    std::printf("the same rows as one set:  %10.1f ms (from A ready)\n", oneSet);
    std::printf("ratio batches / one set:   %10.2f (bound 1.5)\n", batched / oneSet);
    return 0;
}
