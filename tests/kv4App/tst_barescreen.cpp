// The window on a kiosk's bare X server, with no window manager to act on
// "full screen": set to full screen, it takes the whole screen by itself at
// the sizes packing stations have; without full screen it keeps its design
// size where the screen has room and fits a smaller screen. Either way the
// sign-in panel with its "Войти" button lies on screen. Each size runs a virtual X server of that size and
// this program again as its client (one display per process).

#include "appprocess.h"
#include "childstacks.h"
#include "shellfixture.h"
#include "virtualdisplay.h"
#include "windowfixture.h"

#include <QApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

const char *ChildFlag = "--on-bare-screen";

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect rectOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    return parts.size() == 4 ? QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()) : QRect();
}

void report(const char *what, const QRect &rect)
{
    std::printf("bare-screen %s %s\n", what, qPrintable(rectText(rect)));
    std::fflush(stdout);
}

// The client: the main window with "isFullscreen" stored as `fullScreen`,
// as the program starts it; reports the screen, the window and the sign-in
// button.
int showOnBareScreen(bool fullScreen)
{
    QTemporaryDir settingsDir;
    prepareShellTests(settingsDir);
    QSettings().setValue(QStringLiteral("ui_settings"), QVariantMap{{QStringLiteral("isFullscreen"), fullScreen}});
    ShellFixture shell;
    QQmlApplicationEngine engine;
    loadMainWindow(engine);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 2;
    const QRect screen = window->screen()->geometry();
    (void)QTest::qWaitFor([&] { return window->isExposed() && (!fullScreen || window->geometry() == screen); }, 5000);
    QTest::qWait(200); // a late configure of the server would show here
    report("screen", screen);
    report("window", window->geometry());
    const QQuickItem *signIn = itemNamed(window->contentItem(), QStringLiteral("signInButton"));
    report("sign-in", signIn ? signIn->mapRectToScene(signIn->boundingRect()).toRect() : QRect());
    return 0;
}

} // namespace

class TestBareScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QSize>("window");
        QTest::newRow("full 1024x768") << QSize(1024, 768) << true << QSize(1024, 768);
        QTest::newRow("full 1280x800") << QSize(1280, 800) << true << QSize(1280, 800);
        QTest::newRow("full 1920x1080") << QSize(1920, 1080) << true << QSize(1920, 1080);
        QTest::newRow("windowed 1024x768") << QSize(1024, 768) << false << QSize(1024, 768);
        QTest::newRow("windowed 1280x720") << QSize(1280, 720) << false << QSize(1280, 720);
        QTest::newRow("windowed 1920x1080") << QSize(1920, 1080) << false << QSize(1280, 776);
    }

    void windowFitsTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fullScreen);
        QFETCH(QSize, window);
        VirtualDisplay server(size);
        const QString display = server.name();
        QVERIFY(!display.isEmpty());

        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        AppProcess::leaveX11LeaksUnchecked(env);
        client.setProcessEnvironment(env);
        client.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(ChildFlag), fullScreen ? QStringLiteral("full") : QStringLiteral("windowed")});
        const bool ended = ChildStacks::endedOrDumped(client, 60000, QStringLiteral("the window on %1").arg(display));
        const QString output = QString::fromLocal8Bit(client.readAllStandardOutput());
        if (!server.end())
            QFAIL("Xvfb did not end when told to");
        QVERIFY2(ended && client.exitCode() == 0, qPrintable(output + QString::fromLocal8Bit(client.readAllStandardError())));

        QMap<QString, QRect> rects; // "bare-screen <what> <x> <y> <width> <height>"
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.size() == 6 && words[0] == QLatin1String("bare-screen"))
                rects.insert(words[1], rectOf(words.mid(2).join(QLatin1Char(' '))));
        }
        QCOMPARE(rects.value(QStringLiteral("screen")), QRect(QPoint(0, 0), size));
        const QRect shown = rects.value(QStringLiteral("window"));
        QCOMPARE(shown.size(), window);
        QVERIFY2(QRect(QPoint(0, 0), size).contains(shown), qPrintable(rectText(shown)));
        const QRect signIn = rects.value(QStringLiteral("sign-in"));
        QVERIFY2(!signIn.isEmpty() && QRect(QPoint(0, 0), size).contains(signIn), qPrintable(rectText(signIn)));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0) {
        QApplication app(argc, argv);
        return showOnBareScreen(argc > 2 && qstrcmp(argv[2], "full") == 0);
    }
    QApplication app(argc, argv);
    TestBareScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_barescreen.moc"
