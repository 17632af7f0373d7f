// korvantis-backoffice-emulator: the back-office stand-in for local runs.
// Prints "port <n>" once it listens on 127.0.0.1; the terminal reaches it as
// its HTTP proxy (http_proxy=http://127.0.0.1:<n>) with "--use-http".

#include "backofficeemulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

// Sets the emulator up completely before it listens, so that the first request already meets the
// chosen tenant, caps and faults. Exit code 2 means an unusable seed file, record file or freeze
// count, 1 means the port could not be taken; otherwise the result is that of the event loop.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvantis-backoffice-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Back-office emulator for local runs of the terminal"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Seed file (JSON); the built-in seed without it."),
                                        QStringLiteral("file"));
    const QCommandLineOption keepTimesOption(
        QStringLiteral("keep-seed-times"),
        QStringLiteral("Keep the seed file's shift and order times as written (by default they are moved to now)."));
    const QCommandLineOption hostOption(QStringLiteral("api-host"),
                                        QStringLiteral("API host behind the tenant domain (the terminal's --host)."),
                                        QStringLiteral("host"));
    const QCommandLineOption approveOption(QStringLiteral("auto-approve"),
                                           QStringLiteral("Register new terminals at once."));
    const QCommandLineOption recordOption(
        QStringLiteral("record"),
        QStringLiteral("Append every sync-db row and REST call accepted to the file, one JSON object a line."),
        QStringLiteral("file"));
    const QCommandLineOption updatesOption(
        QStringLiteral("update-repository"),
        QStringLiteral("Serve the files of this folder as the update repository (/package/master/repository/)."),
        QStringLiteral("dir"));
    const QCommandLineOption freezeOption(
        QStringLiteral("freeze-after-sync"),
        QStringLiteral("Answer this many sync-db requests, then leave every request unanswered; 0 answers none "
                       "(a test switch)."),
        QStringLiteral("n"));
    const QCommandLineOption rowCapOption(
        QStringLiteral("sync-row-cap"),
        QStringLiteral("Refuse with 413 a sync-db request of more than this many rows, as a capping gateway does."),
        QStringLiteral("rows"));
    const QCommandLineOption byteCapOption(
        QStringLiteral("sync-byte-cap"),
        QStringLiteral("Refuse with 413 a sync-db request whose body is longer than this many bytes."),
        QStringLiteral("bytes"));
    const QCommandLineOption stallUpdatesOption(
        QStringLiteral("stall-updates"),
        QStringLiteral("Accept requests for the update repository's Updates.xml and never answer them (a test switch)."));
    parser.addOptions({portOption, dataOption, keepTimesOption, hostOption, approveOption, recordOption, updatesOption, freezeOption,
                       rowCapOption, byteCapOption, stallUpdatesOption});
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // options declared above.
    parser.process(app);

    QTextStream err(stderr);
    // The built-in seed is the default and is replaced as a whole by a seed file; the two are not
    // merged.
    EmulatorTenant tenant = EmulatorTenant::builtIn();
    if (parser.isSet(dataOption)) {
        QFile file(parser.value(dataOption));
        QJsonParseError error{};
        // A file that does not open yields an empty document, so the one check below catches both
        // a read failure and bad JSON; whether the file is open then decides which error text is
        // printed.
        const QJsonDocument seed = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error)
                                                                  : QJsonDocument();
        if (!seed.isObject()) {
            err << "Cannot read the seed file " << file.fileName() << ": "
                << (file.isOpen() ? error.errorString() : file.errorString()) << Qt::endl;
            return 2;
        }
        QJsonObject object = seed.object();
        // The times have to be moved in the JSON, before fromJson() builds the tenant from it.
        // This call applies to a seed file only, so --keep-seed-times has no effect here without
        // --data.
        if (!parser.isSet(keepTimesOption))
            EmulatorTenant::moveTimesToNow(object);
        tenant = EmulatorTenant::fromJson(object);
    }

    // The tenant is handed over here; the local variable must not be read afterwards, which is why
    // the last message asks emulator.tenant().
    BackOfficeEmulator emulator(std::move(tenant));
    if (parser.isSet(hostOption))
        emulator.setApiHost(parser.value(hostOption));
    emulator.setAutoApprove(parser.isSet(approveOption));
    // The file is opened only when the option is given, and a failure ends the run before any
    // request could go unrecorded.
    if (parser.isSet(recordOption) && !emulator.setRecordFile(parser.value(recordOption))) {
        err << "Cannot open the record file " << parser.value(recordOption) << Qt::endl;
        return 2;
    }

    if (parser.isSet(updatesOption))
        emulator.setUpdateRepository(parser.value(updatesOption));
    if (parser.isSet(freezeOption)) {
        bool whole = false;
        const int exchanges = parser.value(freezeOption).toInt(&whole);
        // The flag rejects text that is no integer, such as "3.5" or "abc", and the second test
        // rejects negatives. "3" goes on to setFreezeAfterSync(3), while "0" takes the separate
        // freeze() path.
        if (!whole || exchanges < 0) {
            err << "--freeze-after-sync takes a whole number of sync-db requests (0 or more), not \""
                << parser.value(freezeOption) << "\"" << Qt::endl;
            return 2;
        }
        // 0 answers none: frozen from the start.
        if (exchanges == 0)
            emulator.freeze();
        else
            emulator.setFreezeAfterSync(exchanges);
    }
    // Called whether or not the options were given; a missing option has no text to convert and
    // arrives as 0.
    emulator.setSyncDbCap(parser.value(rowCapOption).toInt(), parser.value(byteCapOption).toLongLong());
    if (parser.isSet(stallUpdatesOption)) {
        BackOfficeEmulator::Fault stall = BackOfficeEmulator::Fault::hang();
        stall.times = -1;
        // The path is asked from the emulator instead of being spelled out here, so the fault
        // stays on the address it really serves the manifest under.
        emulator.addFault(BackOfficeEmulator::updateManifestPath(), stall);
    }

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range test has to come before the cast: quint16 would turn 65536 into 0, which asks for
    // a free port, and 70000 into 4464. Because the conditions short-circuit, listen() is tried
    // only with a valid number.
    if (!portOk || port > 65535 || !emulator.listen(quint16(port))) {
        err << "Cannot listen on 127.0.0.1:" << parser.value(portOption) << ": " << emulator.errorString()
            << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    // Port 0 lets the system choose, so the number is read back from the emulator after listening.
    // Qt::endl also flushes; without that, a script reading this through a pipe could wait
    // forever, as exec() keeps running. The tenant line goes to stderr so that stdout carries the
    // port alone.
    out << "port " << emulator.port() << Qt::endl;
    err << "Tenant " << emulator.tenant().domain() << "." << emulator.apiHost() << " on 127.0.0.1:"
        << emulator.port() << Qt::endl;
    return app.exec();
}
