// The local-network device search over 254 addresses × the 7 probe ports,
// once with all the pool's workers (at least 6, as the core sets the pool)
// and once with a single worker, in one run. The addresses are 127.0.1.1 to
// 127.0.1.254: on every one the first fiscal-register port (5555) goes
// unanswered (a listener whose accept queue is full drops the request, as a
// host that is down or filtered does) and costs the probe time-out; ten
// printers answer on 9100; the other ports are closed and refuse at once.
// Prints both sides, what each found, and the ratio all/one.

#include "shared/devicesearcher/devicejson.h"
#include "shared/devicesearcher/devicesearcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ProbeTimeoutMs = 25;

QHostAddress host(int i)
{
    return QHostAddress(QStringLiteral("127.0.1.%1").arg(i));
}

// Listeners on one port of the system's choice on each of the addresses.
struct Listeners
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    quint16 port = 0;

    bool open(int first, int last, bool silent)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            servers.clear();
            fillers.clear();
            port = 0;
            bool ok = true;
            for (int i = first; i <= last && ok; ++i) {
                auto server = std::make_unique<QTcpServer>();
                if (silent)
                    server->setListenBacklogSize(0);
                ok = server->listen(host(i), port);
                if (!ok)
                    break;
                port = server->serverPort();
                if (silent) {
                    server->pauseAccepting();
                    auto filler = std::make_unique<QTcpSocket>();
                    filler->connectToHost(host(i), port);
                    ok = filler->waitForConnected(1000);
                    fillers.push_back(std::move(filler));
                }
                servers.push_back(std::move(server));
            }
            if (ok)
                return true;
        }
        return false;
    }
};

struct Result
{
    double ms = 0;
    int found = 0;
};

Result search(int workers, const QHash<int, int> &dialPorts)
{
    DeviceSearcher searcher;
    searcher.setWorkerCount(workers);
    searcher.setProbeTimeout(ProbeTimeoutMs);
    QList<QHostAddress> addresses;
    for (int i = 1; i <= 254; ++i)
        addresses << host(i);
    searcher.setAddresses(addresses);
    searcher.setDialPorts(dialPorts);
    Result result;
    QObject::connect(&searcher, &DeviceSearcher::deviceSearched, [&result] { ++result.found; });
    QEventLoop loop;
    QObject::connect(&searcher, &DeviceSearcher::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    searcher.start();
    loop.exec();
    result.ms = clock.nsecsElapsed() / 1e6;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < 6)
        pool->setMaxThreadCount(6);

    Listeners silent;
    Listeners printers;
    if (!silent.open(1, 254, true) || !printers.open(10, 19, false)) {
        std::fprintf(stderr, "cannot open the stand-ins on 127.0.1.x\n");
        return 1;
    }
    const QHash<int, int> dialPorts{{5555, silent.port}, {9100, printers.port}};
    std::printf("254 addresses x %lld ports, probe time-out %d ms, %d silent hosts, 10 printers\n",
                qlonglong(DevicePorts::probed().size()), ProbeTimeoutMs, 254);

    const int workers = pool->maxThreadCount();
    const Result all = search(workers, dialPorts);
    std::printf("all workers (%d): %.1f ms, %d found\n", workers, all.ms, all.found);
    const Result one = search(1, dialPorts);
    std::printf("one worker: %.1f ms, %d found\n", one.ms, one.found);
    std::printf("all/one time ratio %.3f (target: at most 0.250)\n", all.ms / one.ms);
    std::printf("ratio %.3f\n", all.ms / one.ms);
    return all.found == 10 && one.found == 10 ? 0 : 1;
}
