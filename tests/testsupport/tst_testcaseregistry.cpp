// The test programs' cases by name (TestCaseRegistry): every program holds
// exactly the cases ctest runs with it, each under its file's name; a case
// runs as a program of its own would (its application's name is the case's),
// and a copy of the program that a case starts runs that case again.

#include "testcaseregistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

const char copyVariable[] = "KV_TEST_REGISTRY_COPY";

// Which cases each program holds, by the build's table of which program runs
// which test (qml_* tests run QML files, not registered cases; a program
// named after its only test has a main() of its own).
QMap<QString, QSet<QString>> casesByProgram()
{
    QFile table(QStringLiteral(KV_BINARY_DIR "/tests/test-programs.txt"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QSet<QString>> programs;
    while (!table.atEnd()) {
        const QStringList fields = QString::fromUtf8(table.readLine()).simplified().split(QLatin1Char(' '));
        if (fields.size() == 2 && fields[0] != fields[1] && !fields[0].startsWith(QLatin1String("qml_")))
            programs[fields[1]].insert(fields[0]);
    }
    return programs;
}

struct Listing
{
    int exitCode = -1;
    QSet<QString> cases;
};

// What a program lists as its cases.
Listing listedCases(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--test-cases")});
    if (!process.waitForFinished(60000))
        return {};
    Listing listing{process.exitCode(), {}};
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            listing.cases.insert(QString::fromUtf8(line));
    }
    return listing;
}

// What a program says when asked for a case it does not hold (and no case is inherited).
int exitCodeForAMissingCase(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KV_TEST_CASE"));
    process.setProcessEnvironment(env);
    process.start(program, {QStringLiteral("tst_no_such_case")});
    return process.waitForFinished(60000) ? process.exitCode() : -1;
}

} // namespace

class TestTestCaseRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The copy this test starts of its own program reports its case's name and stops.
        if (qEnvironmentVariableIsSet(copyVariable)) {
            std::printf("%s\n", qPrintable(QCoreApplication::applicationName()));
            std::exit(0);
        }
    }

    void everyProgramHoldsTheCasesCtestRunsWithIt()
    {
        const QMap<QString, QSet<QString>> programs = casesByProgram();
        QVERIFY(!programs.isEmpty());
        for (auto it = programs.cbegin(); it != programs.cend(); ++it) {
            const QString program = QStringLiteral(KV_BINARY_DIR "/tests/") + it.key();
            if (!QFileInfo::exists(program))
                continue; // not built in this build folder (a run of one label)
            const Listing listing = listedCases(program);
            QCOMPARE(listing.exitCode, 0);
            QCOMPARE(listing.cases, it.value());
            // A program of several cases refuses to guess (one of a single case runs it).
            if (it.value().size() > 1)
                QCOMPARE(exitCodeForAMissingCase(program), 2);
        }
    }

    void aCaseRunsUnderItsOwnName()
    {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tst_testcaseregistry"));
        QCOMPARE(qEnvironmentVariable("KV_TEST_CASE"), QStringLiteral("tst_testcaseregistry"));
    }

    // A copy of the program started without arguments (as a test starts itself
    // as a child) runs the same case, under the same name.
    void aCopyOfTheProgramRunsTheSameCase()
    {
        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(copyVariable), QStringLiteral("1"));
        copy.setProcessEnvironment(env);
        copy.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(copy.readAllStandardOutput().trimmed().split('\n').last(), QByteArray("tst_testcaseregistry"));
    }
};

KV_TEST_GUILESS_MAIN(TestTestCaseRegistry)
#include "tst_testcaseregistry.moc"
