#include "services/env/commandlineoptions.h"

#include <QTest>

class TestCommandLineOptions : public QObject
{
    Q_OBJECT
private:
    static CommandLineOptions parse(const QString &line)
    {
        QStringList arguments{QStringLiteral("kv4App")};
        if (!line.isEmpty())
            arguments << line.split(QLatin1Char(' '));
        return CommandLineOptions::parse(arguments);
    }

private Q_SLOTS:
    void walk_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("useHttp");
        QTest::addColumn<bool>("ignoreSsl");
        QTest::addColumn<QString>("host");   // "<none>" when not given
        QTest::addColumn<QString>("uuid");   // "<none>" when not given
        QTest::addColumn<QString>("mqtt");   // "host:port:login:password" or "<none>"
        QTest::newRow("nothing") << "" << false << false << "<none>" << "<none>" << "<none>";
        QTest::newRow("all") << "--use-http --ignore-ssl-error --host h.example --mqtt b 1884 u p --uuid T1"
                             << true << true << "h.example" << "T1" << "b:1884:u:p";
        QTest::newRow("short host") << "-h h2" << false << false << "h2" << "<none>" << "<none>";
        QTest::newRow("host last") << "--host" << false << false << "<none>" << "<none>" << "<none>";
        QTest::newRow("host takes an option") << "--host --uuid X" << false << false << "--uuid" << "<none>"
                                              << "<none>";
        QTest::newRow("mqtt with three values") << "--mqtt --use-http --uuid Z" << true << false << "<none>"
                                                << "Z" << "<none>";
        QTest::newRow("mqtt port not a number") << "--mqtt b port u p" << false << false << "<none>" << "<none>"
                                                << "b:0:u:p";
        QTest::newRow("unknown skipped") << "--verbose --use-http" << true << false << "<none>" << "<none>"
                                         << "<none>";
        QTest::newRow("around the platform's options") << "-platform offscreen --use-http -style fusion --uuid T2"
                                                       << true << false << "<none>" << "T2" << "<none>";
        QTest::newRow("later wins") << "--uuid A --uuid B" << false << false << "<none>" << "B" << "<none>";
    }

    // Every argument is understood or reported: the first fault is named,
    // and the walk takes the options after it all the same.
    void faults_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::newRow("none") << "--use-http -h h --uuid T1 --mqtt b 1 u p" << "";
        QTest::newRow("unknown option") << "--verbose --use-http" << "unknown option '--verbose'";
        QTest::newRow("unknown short option") << "-x" << "unknown option '-x'";
        QTest::newRow("single dash long name") << "-host h" << "unknown option '-host'";
        QTest::newRow("stray argument") << "demo" << "unexpected argument 'demo'";
        QTest::newRow("host without value") << "--host" << "option '--host' needs 1 value(s): host";
        QTest::newRow("mqtt short of values")
            << "--mqtt b 1 u" << "option '--mqtt' needs 4 value(s): host port login password";
        QTest::newRow("first fault kept") << "--x --y" << "unknown option '--x'";
        QTest::newRow("the platform's options") << "-platform offscreen --style fusion -style=fusion -reverse "
                                                   "--qmljsdebugger=port:1 -display :0 --use-http" << "";
        QTest::newRow("the platform's value taken, the word after it not")
            << "-platform offscreen demo" << "unexpected argument 'demo'";
        QTest::newRow("the platform's option without its value") << "-platform" << "option '-platform' needs 1 value(s)";
        QTest::newRow("a value joined to a flag of the platform") << "-reverse=1" << "unknown option '-reverse=1'";
    }
    void faults()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        QCOMPARE(parse(line).error, error);
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::newRow("--help") << "--help" << true << false;
        QTest::newRow("-?") << "-?" << true << false;
        QTest::newRow("-h is the host") << "-h --help" << false << false;
        QTest::newRow("--version") << "--version" << false << true;
        QTest::newRow("-v") << "-v" << false << true;
        QTest::newRow("help among others") << "--use-http --help --version" << true << true;
    }
    void helpAndVersion()
    {
        QFETCH(QString, line);
        QFETCH(bool, help);
        QFETCH(bool, version);
        const CommandLineOptions options = parse(line);
        QCOMPARE(options.help, help);
        QCOMPARE(options.version, version);
        QVERIFY(options.error.isEmpty());
    }

    // The help names every option the walk takes, with its values.
    void helpNamesEveryOption()
    {
        const QString help = CommandLineOptions::helpText();
        for (const char *expected : {"--use-http", "--ignore-ssl-error", "-h, --host <host>",
                                     "--mqtt <host port login password>", "--uuid <terminal id>", "-?, --help",
                                     "-v, --version"})
            QVERIFY2(help.contains(QLatin1String(expected)), expected);
    }
    void walk()
    {
        QFETCH(QString, line);
        QFETCH(bool, useHttp);
        QFETCH(bool, ignoreSsl);
        QFETCH(QString, host);
        QFETCH(QString, uuid);
        QFETCH(QString, mqtt);
        const CommandLineOptions options = parse(line);
        QCOMPARE(options.useHttp, useHttp);
        QCOMPARE(options.ignoreSslError, ignoreSsl);
        QCOMPARE(options.host.value_or(QStringLiteral("<none>")), host);
        QCOMPARE(options.uuid.value_or(QStringLiteral("<none>")), uuid);
        const QString mqttText = options.mqtt ? QStringLiteral("%1:%2:%3:%4")
                                                    .arg(options.mqtt->host)
                                                    .arg(options.mqtt->port)
                                                    .arg(options.mqtt->login, options.mqtt->password)
                                              : QStringLiteral("<none>");
        QCOMPARE(mqttText, mqtt);
    }

    void emptyValueIsAValue()
    {
        const CommandLineOptions options =
            CommandLineOptions::parse({QStringLiteral("kv4App"), QStringLiteral("--uuid"), QString()});
        QVERIFY(options.uuid.has_value());
        QVERIFY(options.uuid->isEmpty());
    }

    void programPathNotExamined()
    {
        QVERIFY(!CommandLineOptions::parse({QStringLiteral("--use-http")}).useHttp);
    }
};

QTEST_GUILESS_MAIN(TestCommandLineOptions)
#include "tst_commandlineoptions.moc"
