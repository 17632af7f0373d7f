#include "services/logs/logwriter.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The logs database bounded in bytes, and the push's read of it.
namespace {

qint64 logsScalar(const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    query.prepare(sql);
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

QList<qint64> logsIds(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    query.prepare(sql);
    for (const QVariant &bind : binds)
        query.addBindValue(bind);
    QList<qint64> ids;
    if (query.exec())
        while (query.next())
            ids.append(query.value(0).toLongLong());
    return ids;
}

// The database file and its write-ahead log together.
qint64 bytesOf(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// A record numbered `seq`, its message `size` characters long.
LogWriter::Record numbered(int level, int seq, int size)
{
    QString message = QStringLiteral("seq=%1 ").arg(seq, 8, 10, QLatin1Char('0'));
    message += QString(std::max<qsizetype>(size - message.size(), 0), QLatin1Char('x'));
    return {level, QStringLiteral("flowdispatcher.cpp"), 120, QStringLiteral("FlowDispatcher::dispatch"), message,
            1700000000 + seq};
}

int seqOf(const QString &message)
{
    return message.mid(4, 8).toInt();
}

// A second connection to the logs database, as a support engineer's shell
// is: `hold` opens a read and keeps it, so the write-ahead log cannot be
// emptied (or, `writing`, takes the write lock and keeps it).
class OtherConnection
{
public:
    explicit OtherConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~OtherConnection()
    {
        release();
        QSqlDatabase::removeDatabase(name());
    }

    bool hold(bool writing = false)
    {
        QSqlQuery query(QSqlDatabase::database(name()));
        return query.exec(writing ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")) &&
               query.exec(QStringLiteral("SELECT COUNT(*) FROM logs")) && query.next();
    }
    void release() { QSqlQuery(QSqlDatabase::database(name())).exec(QStringLiteral("COMMIT")); }

private:
    static QString name() { return QStringLiteral("other"); }
};

// The records of `seq` numbers stored, and whether they are `from` to `to`, one each, none missing.
bool storedRun(int from, int to)
{
    return logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE 'seq=%'")) == to - from + 1 &&
           logsScalar(QStringLiteral("SELECT COUNT(DISTINCT message) FROM logs WHERE message >= ? AND message < ?"),
                      {numbered(LogDebug, from, 0).message, numbered(LogDebug, to + 1, 0).message}) == to - from + 1;
}

// The records the writer told it let go from its queue, by its newest warning record.
qint64 toldDropped()
{
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    if (!query.exec(QStringLiteral("SELECT message FROM logs WHERE level = 2 AND function = 'LogWriter::write' AND "
                                   "message LIKE '[LOGS] op=write status=dropped %' ORDER BY id DESC LIMIT 1")) ||
        !query.next())
        return 0;
    return QRegularExpression(QStringLiteral("total=(\\d+)")).match(query.value(0).toString()).captured(1).toLongLong();
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // However long the records and however many, the file and its write-ahead
    // log stay within the byte limit; the records of the push level are kept
    // longest and the push reads the newest of them whole, in the order stored.
    void floodsStayWithinTheByteLimit_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("characters");
        QTest::newRow("230,000 records of 1 KB") << 230000 << 1024;
        QTest::newRow("600,000 records of 100 characters") << 600000 << 100;
    }
    void floodsStayWithinTheByteLimit()
    {
        QFETCH(int, records);
        QFETCH(int, characters);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs.db"));
        LogWriter writer;
        writer.start(path);
        writer.setKeepLevel(LogWarning);
        qint64 most = 0;
        for (int seq = 0; seq < records; ++seq) {
            // One in ten is of the push level, as the flows' warnings are among their debug lines.
            writer.write(numbered(seq % 10 == 9 ? LogWarning : LogDebug, seq, characters));
            if (seq % 10000 == 9999) {
                QVERIFY(writer.flush(60000));
                most = std::max(most, bytesOf(path));
            }
        }
        QVERIFY(writer.flush(60000));
        most = std::max(most, bytesOf(path));
        const qint64 rows = logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs"));
        qInfo("%d records of %d characters: at most %.1f MB (limit %.0f MB), %.1f MB at the end, %lld rows kept",
              records, characters, most / 1048576.0, LogWriter::DefaultMaxBytes / 1048576.0, bytesOf(path) / 1048576.0,
              rows);
        QVERIFY2(most <= LogWriter::DefaultMaxBytes, qPrintable(QString::number(most)));

        // The push reads what is kept of its level, oldest first, every one of them.
        const qint64 kept = logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE is_sync = 0 AND level >= ?"),
                                       {int(LogWarning)});
        QVERIFY(kept > 0);
        int previous = -1;
        qint64 pushed = 0;
        for (;;) {
            const LogWriter::Batch batch = writer.unsent(LogWarning, 100);
            if (batch.ids.isEmpty())
                break;
            for (const QJsonValue &row : batch.rows) {
                const int seq = seqOf(row.toObject().value(QStringLiteral("message")).toString());
                QVERIFY2(seq > previous, qPrintable(QStringLiteral("%1 after %2").arg(seq).arg(previous)));
                // The newest of them are kept, none missing between.
                QVERIFY(previous < 0 || seq == previous + 10);
                previous = seq;
            }
            pushed += batch.ids.size();
            writer.markSent(batch);
        }
        QCOMPARE(pushed, kept);
        QCOMPARE(previous, records - 1);
    }

    // A reader keeps its read open (and so the write-ahead log from being
    // emptied) through a flood of 150,000 records, as many as the queue's
    // bound holds: the writer waits for nobody, lets no record go, and a stop
    // right after another such flood ends within its time, the records it
    // stored being the oldest, none missing.
    void aReaderHoldsNothingUp()
    {
        const int records = 150000;
        const int characters = 100;
        // Two bytes a character, and twice that for what a record carries beside its text.
        QVERIFY(qint64(records) * characters * 2 * 2 < LogWriter::DefaultMaxQueuedBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs.db"));
        auto writer = std::make_unique<LogWriter>();
        writer->start(path);
        writer->write(numbered(LogDebug, 0, characters));
        QVERIFY(writer->flush());
        OtherConnection reader(path);
        QVERIFY(reader.hold());

        QElapsedTimer clock;
        clock.start();
        for (int seq = 1; seq < records; ++seq)
            writer->write(numbered(LogDebug, seq, characters));
        QVERIFY(writer->flush(60000));
        const qint64 flood = clock.elapsed();
        const qint64 wal = QFileInfo(path + QStringLiteral("-wal")).size();
        qInfo("%d records stored beside a held read in %lld ms; write-ahead log %.1f MB", records, flood, wal / 1048576.0);
        QVERIFY2(wal > qint64(4) << 20, qPrintable(QString::number(wal))); // past the size it is folded at
        reader.release();
        QVERIFY(storedRun(0, records - 1));
        QCOMPARE(toldDropped(), 0);

        // Once the reader is gone the log is emptied again.
        writer->write(numbered(LogDebug, records, characters));
        QTest::qWait(1100);
        writer->write(numbered(LogDebug, records + 1, characters));
        QVERIFY(writer->flush());
        QVERIFY2(QFileInfo(path + QStringLiteral("-wal")).size() < wal,
                 qPrintable(QString::number(QFileInfo(path + QStringLiteral("-wal")).size())));

        QVERIFY(reader.hold());
        const int first = records + 2;
        for (int seq = first; seq < first + records; ++seq)
            writer->write(numbered(LogDebug, seq, characters));
        clock.restart();
        writer.reset();
        const qint64 stop = clock.elapsed();
        reader.release();
        const qint64 stored = logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message >= ?"),
                                         {numbered(LogDebug, first, 0).message});
        qInfo("the stop took %lld ms with %d records queued; %lld of them stored", stop, records, stored);
        QVERIFY2(stop < LogWriter::StopLimitMs + 1500, qPrintable(QString::number(stop)));
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message >= ? AND message < ?"),
                            {numbered(LogDebug, first, 0).message, numbered(LogDebug, first + int(stored), 0).message}),
                 stored);
    }

    // Another connection holds the write lock: the writer keeps what comes
    // in its queue up to the queue's bound in bytes, lets the oldest go past
    // it, and once it can write stores the rest with a warning record that
    // counts what went; stored and counted make up what was written. A stop
    // while the lock is still held ends within its time.
    void aFullQueueCountsWhatGoes_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("overTheBound");
        // 2,000 characters a record: 4,000 bytes of text, about 4 KB in the queue.
        QTest::newRow("under the bound") << 100 << false;
        QTest::newRow("three times the bound") << 800 << true;
    }
    void aFullQueueCountsWhatGoes()
    {
        QFETCH(int, records);
        QFETCH(bool, overTheBound);
        const qint64 bound = qint64(1) << 20;
        const int characters = 2000;
        QVERIFY(overTheBound ? qint64(records) * characters * 2 > 3 * bound
                             : qint64(records) * characters * 2 * 2 < bound);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs.db"));
        auto writer = std::make_unique<LogWriter>();
        writer->start(path);
        writer->setQueueLimit(bound);
        OtherConnection other(path);
        QVERIFY(other.hold(true));
        for (int seq = 0; seq < records; ++seq)
            writer->write(numbered(LogDebug, seq, characters));
        QTest::qWait(100);
        other.release();
        QVERIFY(writer->flush(20000));
        const qint64 stored = logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE 'seq=%'"));
        const qint64 dropped = toldDropped();
        qInfo("%d written: %lld stored, %lld counted as let go", records, stored, dropped);
        QCOMPARE(stored + dropped, qint64(records));
        QCOMPARE(dropped > 0, overTheBound);
        // What was let go is of the oldest: the newest is kept.
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message >= ?"),
                            {numbered(LogDebug, records - 1, 0).message}),
                 1);

        QVERIFY(other.hold(true));
        writer->write(numbered(LogDebug, records, characters));
        QElapsedTimer clock;
        clock.start();
        writer.reset();
        qInfo("the stop took %lld ms with the write lock held", qlonglong(clock.elapsed()));
        QVERIFY2(clock.elapsed() < LogWriter::StopLimitMs + 1500, qPrintable(QString::number(clock.elapsed())));
    }

    // A message is cut to the stated length and marked.
    void aLongMessageIsCut()
    {
        QTemporaryDir dir;
        LogWriter writer;
        writer.start(dir.filePath(QStringLiteral("logs.db")));
        writer.write(numbered(LogDebug, 1, 65536));
        writer.write(numbered(LogDebug, 2, LogWriter::MaxMessage));
        QVERIFY(writer.flush());
        QCOMPARE(logsScalar(QStringLiteral("SELECT LENGTH(message) FROM logs ORDER BY id LIMIT 1")),
                 LogWriter::MaxMessage + 6);
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE '% [cut]'")), 1);
        QCOMPARE(logsScalar(QStringLiteral("SELECT LENGTH(message) FROM logs WHERE id = 2")), LogWriter::MaxMessage);
    }

    // When only records of the push level are left to let go, the oldest go
    // and one warning record, waiting to be sent, counts them: what it counts
    // and what is kept add up to what was written.
    void unsentRecordsThatGoAreCounted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs.db"));
        LogWriter writer;
        writer.start(path);
        writer.setKeepLevel(LogWarning);
        writer.setByteLimit(qint64(2) << 20);
        const int records = 6000;
        for (int seq = 0; seq < records; ++seq)
            writer.write(numbered(LogWarning, seq, 1024));
        QVERIFY(writer.flush(60000));
        QVERIFY2(bytesOf(path) < qint64(16) << 20, qPrintable(QString::number(bytesOf(path))));
        const qint64 kept = logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE 'seq=%'"));
        QVERIFY(kept < records);
        QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(query.exec(QStringLiteral("SELECT message FROM logs WHERE message LIKE '[LOGS] op=trim status=dropped %'")));
        QVERIFY(query.next());
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message LIKE '[LOGS] op=trim%'")), 1);
        const QRegularExpressionMatch total =
            QRegularExpression(QStringLiteral("total=(\\d+)")).match(query.value(0).toString());
        QVERIFY(total.hasMatch());
        QCOMPARE(total.captured(1).toLongLong() + kept, qint64(records));
        // The oldest went: what is kept is the newest, whole.
        QCOMPARE(logsScalar(QStringLiteral("SELECT COUNT(*) FROM logs WHERE message >= ?"),
                            {numbered(LogWarning, records - int(kept), 0).message}),
                 kept);
    }

    // The push's read gives the same rows as reading the oldest unsent rows
    // of the level in id order, over random tables (any level, sent or not).
    void pushReadMatchesTheOrderedRead()
    {
        QTemporaryDir dir;
        LogWriter writer;
        writer.start(dir.filePath(QStringLiteral("logs.db")));
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QList<int> levels{-1, 0, 1, 2, 3, 4, 7};
        QSqlQuery insert(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(insert.exec(QStringLiteral("BEGIN")));
        insert.prepare(QStringLiteral("INSERT INTO logs (level, message, created_at, is_sync) VALUES (?, 'm', 1, ?)"));
        for (int i = 0; i < 5000; ++i) {
            insert.addBindValue(levels[random.bounded(int(levels.size()))]);
            insert.addBindValue(random.bounded(3) == 0 ? 1 : 0);
            QVERIFY(insert.exec());
        }
        QVERIFY(QSqlQuery(ThreadConnectionRegistry::instance()->logDatabase()).exec(QStringLiteral("COMMIT")));
        for (int level = -2; level <= 8; ++level) {
            for (int limit : {1, 7, 100, 3000}) {
                const QList<qint64> expected = logsIds(
                    QStringLiteral("SELECT id FROM logs WHERE is_sync = 0 AND level >= ? ORDER BY id LIMIT ?"),
                    {level, limit});
                const LogWriter::Batch batch = writer.unsent(level, limit);
                QVERIFY2(batch.ids == expected, qPrintable(QStringLiteral("seed %1 level %2 limit %3")
                                                              .arg(seed).arg(level).arg(limit)));
                QCOMPARE(batch.rows.size(), expected.size());
            }
        }
        QVERIFY(writer.unsent(LogWarning, 0).ids.isEmpty());
    }

    // None of the push read's statements sorts: each follows an index, also
    // over a long backlog of unsent rows.
    void pushReadSortsNothing()
    {
        QTemporaryDir dir;
        LogWriter writer;
        writer.start(dir.filePath(QStringLiteral("logs.db")));
        QSqlQuery insert(ThreadConnectionRegistry::instance()->logDatabase());
        QVERIFY(insert.exec(QStringLiteral("BEGIN")));
        insert.prepare(QStringLiteral("INSERT INTO logs (level, message, created_at) VALUES (?, 'm', 1)"));
        for (int i = 0; i < 20000; ++i) {
            insert.addBindValue(i % 5);
            QVERIFY(insert.exec());
        }
        QVERIFY(QSqlQuery(ThreadConnectionRegistry::instance()->logDatabase()).exec(QStringLiteral("COMMIT")));
        const auto planOf = [](const QString &statement, const QVariantList &binds) {
            QSqlQuery plan(ThreadConnectionRegistry::instance()->logDatabase());
            plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement);
            for (const QVariant &bind : binds)
                plan.addBindValue(bind);
            QStringList details;
            if (plan.exec())
                while (plan.next())
                    details << plan.value(3).toString();
            return details.join(QLatin1String("; "));
        };
        // The check sees the sort of the single ordered read.
        QVERIFY(planOf(QStringLiteral("SELECT id FROM logs WHERE is_sync = 0 AND level >= ? ORDER BY id LIMIT ?"),
                       {int(LogWarning), 100})
                    .contains(QStringLiteral("TEMP B-TREE")));
        const QStringList statements = LogWriter::unsentStatements(3);
        QCOMPARE(statements.size(), 3);
        const QList<QVariantList> binds{{int(LogWarning)}, {int(LogWarning), 100}, {1, 2, 3}};
        for (int i = 0; i < statements.size(); ++i) {
            const QString text = planOf(statements[i], binds[i]);
            QVERIFY2(text.contains(QStringLiteral("SEARCH logs")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("TEMP B-TREE")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("SCAN logs")), qPrintable(text));
        }
    }
};

KV_TEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
