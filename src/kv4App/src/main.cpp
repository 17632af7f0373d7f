#include "applicationidentity.h"
#include "cachingnetworkaccessmanagerfactory.h"
#include "displayloss.h"
#include "fontfallback.h"
#include "qmlappcore.h"
#include "quitonsignal.h"
#include "services/env/commandlineoptions.h"
#include "shared/appexception.h"
#include "shared/criticalmessage.h"
#include "shared/dbpaths.h"
#include "shared/logmessage.h"
#include "shared/singleinstancelock.h"

#include <QApplication>
#include <QFileInfo>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QQmlApplicationEngine>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(kv4AppPlugin)

namespace {

// KV_QUIT_AFTER_MS=<n>: the application quits by itself, as the exit button
// quits it, n milliseconds after its event loop first runs; for start-up checks.
void quitAfterStartWhenAsked()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KV_QUIT_AFTER_MS", &ok);
    if (ok && ms >= 0)
        QTimer::singleShot(ms, qApp, [] { QCoreApplication::quit(); });
}

// KV_START_FLOW=<name>: the core runs that flow as the window is loaded, with
// the JSON object in KV_START_FLOW_ARGS as its arguments (none when unset or
// not an object); for start-up and quit checks.
void startFlowWhenAsked(QmlAppCore *core)
{
    const QString name = qEnvironmentVariable("KV_START_FLOW");
    if (!name.isEmpty())
        core->dispatch(name, QJsonDocument::fromJson(qgetenv("KV_START_FLOW_ARGS")).object(), QJSValue());
}

// KV_LOG_FLOOD=<n>: as the event loop first runs, n debug records are logged
// back to back, each with its number ("[FLOOD] n=<i>"), then one info record
// "[FLOOD] status=done"; for checks of the logs under load and at a quit.
void floodLogsWhenAsked()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KV_LOG_FLOOD", &ok);
    if (!ok || count <= 0)
        return;
    QTimer::singleShot(0, qApp, [count] {
        for (int n = 0; n < count; ++n)
            KV_LOG(LogDebug, "main", "[FLOOD] n=" << n << " status=ok");
        KV_LOG(LogInfo, "main", "[FLOOD] status=done count=" << count);
    });
}

// The core throws when it cannot start (the point database cannot be brought
// up to date); the operator has been shown why, the log gets the rest.
int startFailed(const QString &reason, const QString &description)
{
    KV_LOG(LogCritical, "main",
           "[APP] op=start status=error msg=" << QStringLiteral("Не удалось запустить приложение") << " reason="
                                              << reason << " desc=" << description << " exit=" << 1);
    return 1;
}

// Another process already works on this data folder (and its point
// database): it is told, and this one ends before touching anything.
int alreadyRunning()
{
    const QString text =
        QCoreApplication::translate("main", "Программа уже запущена с этой папкой данных: %1").arg(appDataDir());
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
    showCriticalMessage(QCoreApplication::translate("main", "Ошибка"), text);
    return startFailed(QStringLiteral("already running"), appDataDir());
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// An option the program does not know, or one short of its values, ends it
// before it touches anything.
int badOptions(const QString &program, const QString &error)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for the options.\n", program.toLocal8Bit().constData(),
                 error.toLocal8Bit().constData(), program.toLocal8Bit().constData());
    std::fflush(stderr);
    return 2;
}

// Every answer about the options comes before anything starts, a display
// and a platform included: --help and --version (exit 0), an option or word
// the program does not take (exit 2). Returns the exit code, or nothing when
// the program is to run.
std::optional<int> answerOptions(int argc, char *argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLineOptions options = CommandLineOptions::parse(arguments);
    if (options.help || options.version) {
        QCoreApplication app(argc, argv);
        setApplicationIdentity(app);
        const QString text = options.help
                                 ? CommandLineOptions::helpText()
                                 : QStringLiteral("%1 %2\n").arg(app.applicationName(), app.applicationVersion());
        std::fputs(text.toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        return 0;
    }
    if (!options.error.isEmpty())
        return badOptions(QFileInfo(arguments.value(0)).fileName(), options.error);
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = answerOptions(argc, argv))
        return *answered;
    // No display to open ends the program with its log line and exit code, not an abort.
    DisplayLoss::watchStart();
    QApplication app(argc, argv);
    DisplayLoss::endStartWatch();
    setApplicationIdentity(app);
    quitAfterStartWhenAsked();
    QuitOnSignal::install();

    // One process per data folder: held until the process ends.
    QLockFile *rawLock = nullptr;
    const bool locked = SingleInstanceLock(&rawLock);
    const std::unique_ptr<QLockFile> instanceLock(rawLock);
    if (!locked)
        return alreadyRunning();

    FontFallback::useInterfaceFonts();

    CachingNetworkAccessManagerFactory factory;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->setNetworkAccessManagerFactory(&factory);

    QmlAppCore *core = nullptr;
    try {
        core = new QmlAppCore(&app);
    } catch (const AppException &e) {
        return startFailed(e.text(), e.description());
    } catch (const std::exception &e) {
        return startFailed(QString::fromUtf8(e.what()), QString());
    }
    QmlAppCore::instance = core;
    // Above the core's log handler: a lost display ends the program cleanly.
    DisplayLoss::install();

    const auto retranslate = [&engine] {
        if (engine)
            engine->retranslate();
    };
    QObject::connect(core, &QmlAppCore::retranslateUI, core, retranslate, Qt::DirectConnection);
    QObject::connect(engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(-1); }, Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/kv4App/Main.qml")));
    startFlowWhenAsked(core);
    floodLogsWhenAsked();
    const int code = app.exec();

    // The screens go first, then the core, while the application object is
    // whole: the core ends the requests still under way and its services end
    // their work before the application waits for the thread pool.
    engine.reset();
    DisplayLoss::uninstall();
    delete core;
    return code;
}
