// The real main window over N open orders of 8 items, on the all-orders page,
// left alone: prints "ready <pid>" once it stands, then idles for the given
// number of seconds (default 60). bench/idle-cost runs it and measures it.
//
//   bench_idle_window <orders> [seconds]

#include "windowbench.h"

#include "fontfallback.h"

#include <QApplication>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

int main(int argc, char *argv[])
{
    if (isBenchSeedRun(argc, argv))
        return runBenchSeed(argc, argv);
    QApplication app(argc, argv);
    FontFallback::useInterfaceFonts();
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_idle_window <orders> [seconds]\n");
        return 2;
    }
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const int seconds = argc >= 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;
    QTemporaryDir settingsDir;
    const std::unique_ptr<WindowFixture> board = openBenchBoard(settingsDir, count);
    if (!board)
        return 1;
    std::printf("ready %lld\n", qint64(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
