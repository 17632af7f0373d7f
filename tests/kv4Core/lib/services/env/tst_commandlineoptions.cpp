/*
 * Feeds argument lists to the option parser and checks the values it takes, the help and version
 * flags and the text of the first fault. Rows written as one line go through a helper that adds a
 * program name and splits at spaces; rows that need empty values or values with a space hand over
 * a list instead. Some inputs appear in more than one table, because one test looks at the values
 * taken and ignores the error while another looks at the error alone. A change to how values are
 * consumed has to satisfy both.
 */
#include "services/env/commandlineoptions.h"
#include "testcaseregistry.h"

#include <QTest>

class TestCommandLineOptions : public QObject
{
    Q_OBJECT
private:
    // Splits at every single space and knows no quoting, so two spaces in a row would produce an
    // empty argument.
    static CommandLineOptions parse(const QString &line)
    {
        QStringList arguments{QStringLiteral("kv4App")};
        // Splitting an empty string yields a list with one empty string, so the empty line is kept
        // out to mean no arguments at all.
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
        // The refused word is not swallowed: --uuid is still walked as an option of its own and
        // takes X.
        QTest::newRow("host takes no option") << "--host --uuid X" << false << false << "<none>" << "X"
                                              << "<none>";
        // Only three words follow where four are needed, so --mqtt consumes none of them:
        // --use-http and --uuid Z still take effect.
        QTest::newRow("mqtt with three values") << "--mqtt --use-http --uuid Z" << true << false << "<none>"
                                                << "Z" << "<none>";
        QTest::newRow("mqtt port not a number") << "--mqtt b port u p" << false << false << "<none>" << "<none>"
                                                << "<none>";
        // A leading dash alone does not disqualify a login or password; -u and -p pass here, while
        // --use-http in the password's place is refused in valuesAreChecked_data().
        QTest::newRow("mqtt login and password beginning with a dash")
            << "--mqtt b 1883 -u -p" << false << false << "<none>" << "<none>" << "b:1883:-u:-p";
        QTest::newRow("unknown skipped") << "--verbose --use-http" << true << false << "<none>" << "<none>"
                                         << "<none>";
        // The values offscreen and fusion belong to the platform's options and must be stepped
        // over with them, or the options between and after them would be misread.
        QTest::newRow("around the platform's options") << "-platform offscreen --use-http -style fusion --uuid T2"
                                                       << true << false << "<none>" << "T2" << "<none>";
        QTest::newRow("later wins") << "--uuid A --uuid B" << false << false << "<none>" << "B" << "<none>";
    }

    // A value is neither empty nor an option, a port is a number of a port,
    // and a value joined to one of Qt's options is one Qt reads.
    void valuesAreChecked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // A braced list cannot stand as an operand of <<, so the lambda's parameter turns it into
        // the QStringList that the column expects.
        const auto row = [](const char *name, const QStringList &arguments, const QString &error) {
            QTest::newRow(name) << arguments << error;
        };
        row("an option for the terminal id", {"--uuid", "--use-http"},
            "option '--uuid' needs a value, not the option '--use-http'");
        row("an empty terminal id", {"--uuid", ""}, "option '--uuid' needs a value, not an empty one");
        row("an unknown long option for a value", {"--uuid", "--typo"},
            "option '--uuid' needs a value, not the option '--typo'");
        row("a short option for the host", {"--host", "-?"}, "option '--host' needs a value, not the option '-?'");
        row("help for the host", {"-h", "--help"}, "option '-h' needs a value, not the option '--help'");
        row("the platform's option for the host", {"--host", "-platform", "offscreen"},
            "option '--host' needs a value, not the option '-platform'");
        row("an empty broker", {"--mqtt", "", "1883", "u", "p"}, "option '--mqtt' needs a value, not an empty one");
        row("an option for the password", {"--mqtt", "b", "1883", "u", "--use-http"},
            "option '--mqtt' needs a value, not the option '--use-http'");
        row("an empty password", {"--mqtt", "b", "1883", "u", ""}, "option '--mqtt' needs a value, not an empty one");
        // 0 and 65536 lie just outside the range. The spellings with a sign, a space, a hex prefix
        // or an exponent must fail too, although a lenient conversion such as QString::toInt would
        // read "+80" as 80. Note that -1 is reported as a bad port, not as an option in the
        // value's place.
        for (const char *port : {"notaport", "0", "65536", "-1", "+80", "1883 ", "0x50", "1e3"})
            QTest::newRow(qPrintable(QStringLiteral("port '%1'").arg(QLatin1String(port))))
                << QStringList{"--mqtt", "b", QLatin1String(port), "u", "p"}
                << QStringLiteral("option '--mqtt' needs a port number (1-65535), not '%1'").arg(QLatin1String(port));
        row("the highest port", {"--mqtt", "b", "65535", "u", "p"}, "");
        row("an option for the platform", {"-platform", "--use-http"},
            "option '-platform' needs a value, not the option '--use-http'");
        row("an empty platform", {"-platform", ""}, "option '-platform' needs a value, not an empty one");
        // The joined form gets a message of its own that spells out the form to use, with the
        // dashes as they were typed: one here, two for --display.
        row("the platform joined", {"-platform=offscreen"},
            "option '-platform=offscreen': Qt reads its value only as the next argument ('-platform offscreen')");
        row("the display joined", {"--display=:0"},
            "option '--display=:0': Qt reads its value only as the next argument ('--display :0')");
        row("an empty style joined", {"-style="}, "option '-style' needs a value, not an empty one");
        // These three options do accept a value joined with an equals sign, so no error is
        // expected; -platform and -display do not.
        row("the style joined", {"-style=fusion", "--stylesheet=a.qss", "-qmljsdebugger=port:1"}, "");
    }
    void valuesAreChecked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // Calls the parser directly, since the helper's splitting would break a value such as
        // "1883 " in two.
        const CommandLineOptions options = CommandLineOptions::parse(QStringList{QStringLiteral("kv4App")} + arguments);
        // An empty expected text stands for no fault.
        QCOMPARE(options.error, error);
        // A refused value is not taken.
        if (!error.isEmpty()) {
            // Holds because no failing row also gives a good host, terminal id or broker; a new
            // row that mixes both would need its own check.
            QVERIFY(!options.uuid);
            QVERIFY(!options.host);
            QVERIFY(!options.mqtt);
        }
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
        // Long names need two dashes. The h left over is no option either, but the error names
        // only -host, the first fault.
        QTest::newRow("single dash long name") << "-host h" << "unknown option '-host'";
        QTest::newRow("stray argument") << "demo" << "unexpected argument 'demo'";
        QTest::newRow("host without value") << "--host" << "option '--host' needs 1 value(s): host";
        // Counterpart of the short --mqtt row in walk_data(): three values are given, and the
        // message names all four that are needed.
        QTest::newRow("mqtt short of values")
            << "--mqtt b 1 u" << "option '--mqtt' needs 4 value(s): host port login password";
        QTest::newRow("first fault kept") << "--x --y" << "unknown option '--x'";
        QTest::newRow("the platform's options") << "-platform offscreen --style fusion -style=fusion -reverse "
                                                   "--qmljsdebugger=port:1 -display :0 --use-http" << "";
        // -platform takes exactly one word, so demo is judged by itself as a stray argument.
        QTest::newRow("the platform's value taken, the word after it not")
            << "-platform offscreen demo" << "unexpected argument 'demo'";
        QTest::newRow("the platform's option without its value") << "-platform" << "option '-platform' needs 1 value(s)";
        // -reverse takes no value, so joining one makes the whole word, "=1" included, unknown.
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
        // The short -h belongs to --host, which leaves -? as the short form of help.
        QTest::newRow("-h is the host") << "-h h.example" << false << false;
        QTest::newRow("--version") << "--version" << false << true;
        QTest::newRow("-v") << "-v" << false << true;
        // Neither flag stops the walk or cancels the other, so both are set.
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
        // Asking for help or the version is not a fault, even beside other options.
        QVERIFY(options.error.isEmpty());
    }

    // The help names every option the walk takes, with its values.
    void helpNamesEveryOption()
    {
        const QString help = CommandLineOptions::helpText();
        // The values are matched together with the names, so rewording a placeholder in the help
        // text breaks this test; the failing entry is printed.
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
        // Several rows here carry a fault, such as --host without a value. The error is left
        // unchecked on purpose of scope: faults() compares its text.
        const CommandLineOptions options = parse(line);
        QCOMPARE(options.useHttp, useHttp);
        QCOMPARE(options.ignoreSslError, ignoreSsl);
        QCOMPARE(options.host.value_or(QStringLiteral("<none>")), host);
        QCOMPARE(options.uuid.value_or(QStringLiteral("<none>")), uuid);
        // Folds the optional broker into one string, so that absence and all four parts are
        // compared at once: b, 1884, u and p become "b:1884:u:p". The fields are read only when
        // the option is set.
        const QString mqttText = options.mqtt ? QStringLiteral("%1:%2:%3:%4")
                                                    .arg(options.mqtt->host)
                                                    .arg(options.mqtt->port)
                                                    .arg(options.mqtt->login, options.mqtt->password)
                                              : QStringLiteral("<none>");
        QCOMPARE(mqttText, mqtt);
    }

    void programPathNotExamined()
    {
        // The first element is the program's path, so even a word spelled like an option has no
        // effect there. This is why parse() and valuesAreChecked() put kv4App in front.
        QVERIFY(!CommandLineOptions::parse({QStringLiteral("--use-http")}).useHttp);
    }
};

KV_TEST_GUILESS_MAIN(TestCommandLineOptions)
#include "tst_commandlineoptions.moc"
