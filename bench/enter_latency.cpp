// Enter to the board row showing the order's new status, through the real
// main window: the key press goes to the window, the order-status action and
// flow run as in the application, and the time stops when the selected card
// shows "packaged". Each size runs in a child process of its own (a fresh point
// database and window): 20, 100 and 500 open orders of 8 items, 30 presses
// each after two unmeasured ones; between presses the order is put back to
// "created" outside the measured time. Prints median and max per size and the
// ratio median(500) / median(20).
//
//   bench_enter_latency              all three sizes
//   bench_enter_latency --orders N   one size, one line "N median max"

#include "windowbench.h"

#include "fontfallback.h"
#include "sqliteshell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

constexpr int presses = 30;
constexpr int warmUp = 2;
const QList<int> sizes = {20, 100, 500};

// Turns the event loop, waiting for events, until the card shows `status`;
// false after 30 s.
bool waitForStatus(QObject *card, const QString &status)
{
    QElapsedTimer guard;
    guard.start();
    while (card->property("statusName").toString() != status) {
        if (guard.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Presses Enter on the first card (selected) and gives the milliseconds until
// it shows "packaged"; then puts the order back; a negative value on failure.
double pressOnce(WindowFixture &fixture, QObject *card)
{
    const QString uuid = card->property("uuid").toString();
    QElapsedTimer timer;
    timer.start();
    fixture.key(Qt::Key_Enter);
    if (!waitForStatus(card, QStringLiteral("packaged")))
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    fixture.seed.exec(QStringLiteral("UPDATE `order` SET status = 'created' WHERE uuid = ?"), {uuid});
    Q_EMIT fixture.shell.env().tablesChanged({QStringLiteral("order")});
    return waitForStatus(card, QStringLiteral("created")) ? ms : -1;
}

int runOne(int count)
{
    QTemporaryDir settingsDir;
    const std::unique_ptr<WindowFixture> board = openBenchBoard(settingsDir, count);
    if (!board)
        return 1;
    WindowFixture &fixture = *board;
    QObject *view = fixture.object("main.orders_page")->findChild<QObject *>(QStringLiteral("ordersView"));
    QObject *card = nullptr;
    if (!QTest::qWaitFor([&] { return (card = cardAt(view, 0)) != nullptr; }))
        return 1;
    fixture.key(Qt::Key_1);
    if (!card->property("isSelected").toBool()) {
        std::fprintf(stderr, "the first card could not be selected\n");
        return 1;
    }
    QList<double> times;
    for (int i = 0; i < warmUp + presses; ++i) {
        const double ms = pressOnce(fixture, card);
        if (ms < 0) {
            std::fprintf(stderr, "the card did not show the new status with %d orders\n", count);
            return 1;
        }
        if (i >= warmUp)
            times << ms;
    }
    std::printf("%d %.3f %.3f\n", count, median(times), *std::max_element(times.cbegin(), times.cend()));
    return 0;
}

int runAll(const QString &self)
{
    QList<double> medians;
    std::printf("Enter to the board row showing \"packaged\", real window, %d presses per size, %d items per order\n",
                presses, benchItemsPerOrder);
    std::printf("%8s %12s %12s\n", "orders", "median ms", "max ms");
    for (int count : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QStringLiteral("--orders"), QString::number(count)});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "the run with %d orders failed\n", count);
            return 1;
        }
        const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        const QStringList fields = lines.last().split(QLatin1Char(' '));
        if (fields.size() != 3)
            return 1;
        medians << fields.at(1).toDouble();
        std::printf("%8d %12.2f %12.2f\n", count, fields.at(1).toDouble(), fields.at(2).toDouble());
        std::fflush(stdout);
    }
    const double ratio = medians.last() / std::max(0.001, medians.first());
    std::printf("ratio median(%d) / median(%d): %.2f (target: at most 2.00)\n", sizes.last(), sizes.first(), ratio);
    std::printf("median at %d orders: %.2f ms (target: under 16 ms)\n", sizes.last(), medians.last());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (isBenchSeedRun(argc, argv))
        return runBenchSeed(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FontFallback::useInterfaceFonts();
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--orders"));
    if (at > 0 && at + 1 < args.size())
        return runOne(args.at(at + 1).toInt());
    return runAll(app.applicationFilePath());
}
