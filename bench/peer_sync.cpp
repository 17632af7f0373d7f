// Two terminal cores of one sales point, each a program of its own over its own
// data folder (tests/peerterminal), synchronising over WebSocket on 127.0.0.1.
// Terminal A makes 1,000 status changes of one order, one after another; the
// benchmark prints the time A took to write them locally (flow, order row and
// journal row each), the time from the first change until terminal B holds the
// last one (A's debounce of 1.5 s included), and their ratio; and that time less
// the debounce beside A's.
//
// Usage: bench_peer_sync [changes]   (default 1000)

#include "backofficefixture.h"
#include "peernetwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QString order = QStringLiteral("7d1c2b3a-0000-4000-8000-000000005001");

    BackOfficeFixture office;
    PeerNetwork network(office.port());
    PeerNetwork::Terminal &a = network.start(QStringLiteral("BA"), 1);
    PeerNetwork::Terminal &b = network.start(QStringLiteral("BB"), 2);
    if (!PeerNetwork::waitUntil([&] { return b.command(QStringLiteral("peers")) == QLatin1String("peers 1"); }, 20000)) {
        std::fprintf(stderr, "the terminals did not connect\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    const QString burst = a.command(QStringLiteral("burst %1 %2").arg(changes).arg(order), 600000);
    if (!burst.startsWith(QLatin1String("burst "))) {
        std::fprintf(stderr, "terminal A failed: %s\n", qPrintable(burst));
        return 1;
    }
    const double localMs = burst.section(QLatin1Char(' '), 1).toDouble();
    const QString last = QStringLiteral("b%1").arg(changes - 1);
    if (b.command(QStringLiteral("await %1 %2").arg(order, last), 600000) != QLatin1String("reached")) {
        std::fprintf(stderr, "terminal B never held the last change\n");
        return 1;
    }
    const double appliedMs = double(clock.nsecsElapsed()) / 1e6;

    std::printf("changes: %d\n", changes);
    std::printf("written locally on A:        %10.1f ms\n", localMs);
    std::printf("applied on B (from A's start): %8.1f ms (debounce 1500 ms included)\n", appliedMs);
    // The pause is a fixed wait for quiet, not work: on a fast machine it alone
    // puts B / A far above 1, so the time beside it is printed as well.
    std::printf("applied on B less the pause:   %8.1f ms, ratio (B - pause) / A: %.2f\n", appliedMs - 1500,
                (appliedMs - 1500) / localMs);
    std::printf("ratio B / A:                 %10.2f\n", appliedMs / localMs);
    return 0;
}
