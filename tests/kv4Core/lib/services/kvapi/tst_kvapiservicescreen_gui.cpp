/*
 * Runs the service once against an emulated back office and checks one set of screen values twice:
 * in the debug line that run() logs, then in the headers of a later token request. Expected sizes
 * and density are read from the live primary screen, so they follow the platform's screen.
 */
#include "appcore/appenv.h"
#include "backofficefixture.h"
#include "futurewait.h"
#include "logcapture.h"
#include "services/kvapi/kvapi.h"
#include "services/kvapi/kvapiservice.h"
#include "terminalidentity.h"
#include "testcaseregistry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// The screen report needs a GUI application object: here the terminal's own
// kind, on the offscreen platform.
class TestKVApiServiceScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { applyTerminalIdentity(); }

    // The primary screen's size, density and orientation go with the next requests.
    void screenGoesWithLaterRequests()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        BackOfficeFixture office;
        AppEnv env;
        env.uuid.set(QString::fromLatin1(BackOfficeFixture::Terminal));
        const std::unique_ptr<KVAPI> api = office.newClient();
        KVApiService service(&env, api.get());
        service.setPositionProvider({QStringLiteral("no-such-provider"), {}, 200});

        // Capturing starts before run(), since the line is looked up right after it with no wait
        // in between.
        LogCapture log;
        service.run();
        const auto lines = log.matching(QStringLiteral("[KVAPISERVICE][SCREEN]"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, int(LogDebug));
        // Density is printed with up to six significant digits and no trailing zeros, so 96.0
        // reads "96"; the header check below formats it alike.
        QCOMPARE(lines.first().message,
                 QStringLiteral("[KVAPISERVICE][SCREEN] op=setWindowSize result=ok width=%1 height=%2 dpi=%3 "
                                "orientation=LandscapeOrientation")
                     .arg(screen->size().width())
                     .arg(screen->size().height())
                     .arg(screen->physicalDotsPerInch(), 0, 'g', 6));

        awaitFuture(service.requestToken(QString::fromLatin1(BackOfficeFixture::Domain)));
        // The request has to be finished by now: last() needs a non-empty list.
        const HttpRequest token = office.emulator().requests(QStringLiteral("/v1/oauth/token")).last();
        QCOMPARE(token.header("X-Screen-Width"), QByteArray::number(screen->size().width()));
        QCOMPARE(token.header("X-Screen-Height"), QByteArray::number(screen->size().height()));
        QCOMPARE(token.header("X-Screen-Dpi"), QByteArray::number(screen->physicalDotsPerInch(), 'g', 6));
        // The header carries the enum's number, 2, where the log line has its name.
        QCOMPARE(token.header("X-Screen-Orientation"), QByteArray::number(int(Qt::LandscapeOrientation)));
    }
};

KV_TEST_MAIN(TestKVApiServiceScreen)
#include "tst_kvapiservicescreen_gui.moc"
