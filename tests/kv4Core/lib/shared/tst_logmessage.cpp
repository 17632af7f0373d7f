/*
 * Checks where a log record goes and what it looks like on arrival. Without a hook, logMessage()
 * formats the record into one line for Qt's message functions; while a LogCapture lives, the
 * record reaches it field by field and Qt gets nothing. QtMessageCapture and LogCapture each
 * observe one of these routes for the length of a scope, so the nesting of scopes in a test
 * decides which route is active. The KV_LOG composer and ScopeTrace are checked through the same
 * two captures.
 */
#include "logcapture.h"
#include "shared/logmessage.h"
#include "shared/scopetrace.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

struct QtRecord
{
    QtMsgType type;
    QString text;
};

// Shared by all tests because a Qt message handler is a plain function and cannot carry state. It
// is cleared when a capture starts, not when it ends.
QList<QtRecord> qtRecords;

// The context argument is ignored: file, line and function are expected inside the text itself.
void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    qtRecords.append({type, text});
}

// Routes Qt's message functions into `qtRecords` for its lifetime.
class QtMessageCapture
{
public:
    QtMessageCapture() : m_previous(qInstallMessageHandler(collect)) { qtRecords.clear(); }
    // Puts back the handler that was active before, so QtTest gets its own message handling again;
    // nested captures must end in reverse order.
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

} // namespace

class TestLogMessage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutHookGoesToQt_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("debug") << 0 << "x" << int(QtDebugMsg) << "[DEBUG] alpha 7 A::b \"x\"";
        QTest::newRow("info") << 1 << "x" << int(QtInfoMsg) << "[INFO] alpha 7 A::b \"x\"";
        QTest::newRow("warning") << 2 << "x" << int(QtWarningMsg) << "[WARNING] alpha 7 A::b \"x\"";
        QTest::newRow("critical") << 3 << "x" << int(QtCriticalMsg) << "[CRITICAL] alpha 7 A::b \"x\"";
        QTest::newRow("quote escaped") << 2 << "say \"hi\"" << int(QtWarningMsg)
                                       << "[WARNING] alpha 7 A::b \"say \\\"hi\\\"\"";
        QTest::newRow("cyrillic kept") << 1 << "Заказ №5" << int(QtInfoMsg)
                                       << "[INFO] alpha 7 A::b \"Заказ №5\"";
    }
    void withoutHookGoesToQt()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(int, type);
        QFETCH(QString, text);
        // Installed just before the call, so that exactly one record is expected in the list.
        QtMessageCapture capture;
        logMessage(message, "alpha", "A::b", 7, level);
        QCOMPARE(qtRecords.size(), 1);
        QCOMPARE(int(qtRecords.first().type), type);
        QCOMPARE(qtRecords.first().text, text);
    }

    // Levels outside 0..3 print nothing without a hook and reach a hook unchanged.
    void levelsOutsideRange_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("fatal") << 4;
        QTest::newRow("negative") << -1;
    }
    void levelsOutsideRange()
    {
        QFETCH(int, level);
        {
            QtMessageCapture capture;
            logMessage(QStringLiteral("x"), "alpha", "A::b", 7, level);
            QVERIFY(qtRecords.isEmpty());
        }
        // Both captures are active now: the record must show up in the hook with its level
        // untouched, and the Qt list must stay empty.
        QtMessageCapture capture;
        LogCapture log;
        logMessage(QStringLiteral("x"), "alpha", "A::b", 7, level);
        QCOMPARE(log.records().size(), 1);
        QCOMPARE(log.records().first().level, level);
        QVERIFY(qtRecords.isEmpty());
    }

    // With a hook every argument arrives unchanged and Qt sees nothing; once the
    // hook is gone, records go to Qt again.
    void hookReceivesRecordUnchanged()
    {
        QtMessageCapture capture;
        {
            LogCapture log;
            logMessage(QStringLiteral("[DB] op=x \"q\""), "alpha.cpp", "A::b", 42, LogWarning);
            QCOMPARE(log.records().size(), 1);
            const LogCapture::Record record = log.records().first();
            QCOMPARE(record.message, QStringLiteral("[DB] op=x \"q\""));
            QCOMPARE(record.file, QStringLiteral("alpha.cpp"));
            QCOMPARE(record.function, QStringLiteral("A::b"));
            QCOMPARE(record.line, 42);
            QCOMPARE(record.level, int(LogWarning));
            QVERIFY(qtRecords.isEmpty());
        }
        // The inner scope has ended and taken the hook with it, so this record is the first one to
        // reach the Qt list.
        logMessage(QStringLiteral("after"), "alpha.cpp", "A::b", 43, LogInfo);
        QCOMPARE(qtRecords.size(), 1);
    }

    // The record composer: no spaces added, strings quoted and escaped, flags as
    // words, numbers in decimal, the file name without its folders.
    void composedRecord()
    {
        LogCapture log;
        const QString name = QStringLiteral("a\"b");
        // Flags and numbers are streamed bare, but a QString gets quotes and escapes: a"b becomes
        // "a\"b".
        KV_LOG(LogInfo, "Test::composedRecord", "[T] op=x ok=" << true << " n=" << 5 << " name=" << name);
        QCOMPARE(log.records().size(), 1);
        const LogCapture::Record record = log.records().first();
        QCOMPARE(record.message, QStringLiteral("[T] op=x ok=true n=5 name=\"a\\\"b\""));
        QCOMPARE(record.file, QStringLiteral("tst_logmessage.cpp"));
        QCOMPARE(record.function, QStringLiteral("Test::composedRecord"));
        // Backslashes count as folder separators too, whatever platform the test runs on.
        QCOMPARE(logFileName("C:\\src\\x\\y.cpp"), "y.cpp");
    }

    void scopeTraceEmitsOneCall()
    {
        {
            LogCapture log;
            {
                ScopeTrace trace("PayCommand", "run", 0);
                // The record is written on construction; the same count after the inner scope
                // shows that the destructor adds none.
                QCOMPARE(log.records().size(), 1);
            }
            QCOMPARE(log.records().size(), 1);
            const LogCapture::Record record = log.records().first();
            QCOMPARE(record.message, QStringLiteral("call"));
            QCOMPARE(record.level, int(LogDebug));
            QCOMPARE(record.file, QStringLiteral("PayCommand"));
            QCOMPARE(record.function, QStringLiteral("run"));
            QCOMPARE(record.line, 0);
        }
        // The hook's scope is over, so the next trace takes the Qt route and arrives as a debug
        // message.
        QtMessageCapture capture;
        {
            ScopeTrace trace("file.cpp", "A::b", 12);
        }
        QCOMPARE(qtRecords.size(), 1);
        QCOMPARE(int(qtRecords.first().type), int(QtDebugMsg));
        QCOMPARE(qtRecords.first().text, QStringLiteral("[DEBUG] file.cpp 12 A::b call"));
    }
};

KV_TEST_GUILESS_MAIN(TestLogMessage)
#include "tst_logmessage.moc"
