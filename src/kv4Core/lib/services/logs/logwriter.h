#pragma once

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QSqlDatabase;
class QThread;

// The logs database "logs.db" and the one writer of its records. `start`
// opens it as "logs_connection", records it in the connection registry (every
// thread then gets its own connection to it) and creates its tables from the
// logs migrations. Records handed to `write` wait in one queue; a thread of
// the writer takes whatever has gathered and stores it in one transaction, so
// no caller ever waits on the disk. Callers wake the thread only when it
// sleeps; after a batch it gathers for a few milliseconds before it sleeps
// again, so a stream of records costs the callers no wake-ups. A database that
// cannot be written to is tried again a second later. The queue is bounded in
// bytes (`MaxQueuedBytes`): beyond that the oldest records go, and the writer
// counts them on standard output and in a warning record it stores. The file
// never holds more than the row limit nor, with its write-ahead log, more than
// the byte limit: as it stores, in transactions of a bounded size, the writer
// lets the oldest rows go (see LogRetention), the unsent ones of the push
// level last and counted in a warning record, and folds the write-ahead log
// back and empties it once it grows past a few megabytes. Nobody else holds
// the writer up: a reader of the file (a support engineer's shell in a read)
// only keeps the write-ahead log from being emptied, and the writer tries
// that again a second later instead of waiting for the reader. A stop stores
// what is queued for at most `StopLimitMs`; what is left then is counted on
// standard output and let go.
class LogWriter : public QObject
{
    Q_OBJECT
public:
    struct Record
    {
        int level = 0;
        QString file;
        int line = 0;
        QString function;
        QString message;
        qint64 createdAt = 0;
    };
    // Stored, unsent rows read for one push, and the state of the tables they were read from.
    struct Batch
    {
        QJsonArray rows;
        QList<qint64> ids;
        quint64 generation = 0;
    };

    // The records waiting to be stored take at most this many bytes, unless set otherwise.
    static constexpr qint64 DefaultMaxQueuedBytes = qint64(64) << 20;
    // How long a stop goes on storing what is queued, a wait for the write lock included.
    static constexpr int StopLimitMs = 1000;
    // A stored message keeps at most this many characters, then " [cut]".
    static constexpr int MaxMessage = 4096;
    // The logs database and its write-ahead log together stay within this
    // many bytes, whatever the records, unless set otherwise.
    static constexpr qint64 DefaultMaxBytes = qint64(64) << 20;

    explicit LogWriter(QObject *parent = nullptr);
    // Stores what is still queued, for at most `StopLimitMs`, and ends the thread.
    ~LogWriter() override;

    // From any thread; returns at once.
    void write(Record record);
    // Waits until every record handed in before the call is stored or let go;
    // false when that takes longer than `timeoutMs` or the writer never started.
    bool flush(int timeoutMs = 10000);

    // The row limit of the table (LogRetention::DefaultMaxRows unless set), and the level from which unsent records are
    // kept longest (the push level); any thread.
    void setRowLimit(qint64 maxRows);
    void setByteLimit(qint64 maxBytes);
    void setQueueLimit(qint64 maxQueuedBytes);
    // What a record takes in the queue, in bytes.
    static qint64 queuedBytes(const Record &record);
    void setKeepLevel(int level);

    // Reads at most `limit` unsent rows of at least `level`, oldest first, on the
    // calling thread's connection (none for a limit below 1); however long the
    // backlog, nothing sorts more than `limit` ids a level. Throws DBException.
    Batch unsent(int level, int limit) const;
    // The statements `unsent` runs, with `ids` placeholders in the last one.
    static QStringList unsentStatements(int ids);
    // Marks the rows sent, unless the tables were made anew since `batch` was
    // read (the ids then name other records). Throws DBException.
    void markSent(const Batch &batch);

public Q_SLOTS:
    // Opens the database file, tunes it, creates its tables and starts the
    // writing thread. Throws DBException when it cannot be opened or a step fails
    // (the thread then starts anyway and keeps trying).
    void start(const QString &path);
    // Drops every table, the last migration's first, on the calling thread's
    // connection and creates them again at once; the writing thread waits
    // meanwhile, so records queued then go into the new tables. Throws
    // DBException when a step fails.
    void clear();
    // Applies the migrations not yet recorded, in order, on the calling
    // thread's connection. Throws DBException when a step fails.
    void create();

private:
    struct Shared;
    void startThread();
    void runThread();
    // Stores the batch in transactions of a bounded size; on a failure the
    // batch keeps only what was not stored.
    bool store(std::vector<Record> &batch, QString *error);
    bool storeChunk(const Record *begin, const Record *end, QString *error);
    bool beginWriting(const QSqlDatabase &db, QString *error);
    // Keeps the table within the row and byte limits after `added` rows; the rows it holds.
    qint64 keepWithinLimit(const QSqlDatabase &db, qsizetype added);
    void foldWriteAheadLog(const QSqlDatabase &db);
    void requeue(std::vector<Record> &batch);

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
};
