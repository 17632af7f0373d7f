#include "services/logs/logwriter.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

QTEST_GUILESS_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
