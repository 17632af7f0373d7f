#include "logwriter.h"

#include "services/logs/initlogmigration.h"
#include "services/logs/logpushindexmigration.h"
#include "services/logs/logretention.h"
#include "shared/asyncsqlquery/sqlitestatement.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/logmessage.h"
#include "shared/privatefiles.h"
#include "shared/threadconnectionregistry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr std::chrono::steady_clock::rep NoStop = std::chrono::steady_clock::time_point::max().time_since_epoch().count();

} // namespace

struct LogWriter::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<Record> queue;
    qint64 queuedBytes = 0; // of the records in `queue`
    // The writing thread sleeps untimed: the next record wakes it.
    bool idle = false;
    int flushWaiters = 0;
    quint64 handedIn = 0;  // records ever handed to `write`
    quint64 finished = 0;  // of those, stored or let go
    quint64 dropped = 0;   // let go since the last warning
    bool stopping = false;
    bool running = false;
    // Once stopping, the time up to which the writer goes on storing.
    std::atomic<std::chrono::steady_clock::rep> stopBy{NoStop};
    std::atomic<qint64> maxQueuedBytes{LogWriter::DefaultMaxQueuedBytes};
    // The writing thread's own: records let go from the queue and not yet
    // told in a stored record, all of them since the start, and when the
    // write-ahead log may next be tried.
    quint64 untoldDrops = 0;
    quint64 queueDrops = 0;
    std::chrono::steady_clock::time_point foldAfter;
    // Held while the tables are written or made anew.
    std::mutex tables;
    std::atomic<quint64> generation{0};
    std::atomic<qint64> maxRows{LogRetention::DefaultMaxRows};
    std::atomic<qint64> maxBytes{LogWriter::DefaultMaxBytes};
    std::atomic<int> keepLevel{LogWarning};
    // The rows the table holds at most, as far as the writer knows (others
    // only delete); -1 before it was counted. Under `tables`.
    qint64 storedRows = -1;
    bool trimFailing = false;
    // Unsent rows of the push level let go since the start. Under `tables`.
    qint64 unsentDropped = 0;
};

namespace {

constexpr auto RetryDelay = std::chrono::milliseconds(1000);
// A write-ahead log that could not be emptied (a reader holds it) is tried again this much later.
constexpr auto FoldRetry = std::chrono::milliseconds(1000);
constexpr auto WriteLinger = std::chrono::milliseconds(20);
// The writer waits for another writer's lock this long in all, in tries of LockTryMs.
constexpr qint64 LockWaitMs = 5000;
constexpr int LockTryMs = 50;
constexpr size_t QueueReserve = 4096;
// One transaction stores at most this many records or characters, so that
// neither it nor the write-ahead log it fills grows with the queue.
constexpr size_t ChunkRecords = 2000;
constexpr qsizetype ChunkCharacters = 256 * 1024;
// Past this size the write-ahead log is folded back and emptied.
constexpr qint64 WalFoldBytes = qint64(4) << 20;
// Of the byte limit, what the write-ahead log and the pages of one
// transaction may take; the rows live in the rest.
constexpr qint64 WalShare = qint64(12) << 20;

const char InsertRecord[] =
    "INSERT INTO logs (level, file, line, function, message, created_at) VALUES (?, ?, ?, ?, ?, ?)";

qsizetype charactersOf(const LogWriter::Record &record)
{
    return record.message.size() + record.file.size() + record.function.size();
}

// Where the transaction that starts at `from` ends.
size_t chunkEnd(const std::vector<LogWriter::Record> &batch, size_t from)
{
    qsizetype characters = 0;
    size_t to = from;
    while (to < batch.size() && to - from < ChunkRecords && characters < ChunkCharacters)
        characters += charactersOf(batch[to++]);
    return to;
}

qint64 pragmaValue(const QSqlDatabase &db, const QString &pragma)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA ") + pragma) || !query.next())
        throw DBException(query.lastError());
    return query.value(0).toLongLong();
}

// The bytes the rows take: the file's pages less the free ones.
qint64 liveBytes(const QSqlDatabase &db)
{
    return (pragmaValue(db, QStringLiteral("page_count")) - pragmaValue(db, QStringLiteral("freelist_count"))) *
           pragmaValue(db, QStringLiteral("page_size"));
}

// Lets the oldest records of a queue past `limit` bytes go, a tenth of the
// limit more than needed, so that a full queue does not move its records at
// every new one; how many.
size_t dropOldest(std::vector<LogWriter::Record> &queue, qint64 &bytes, qint64 limit)
{
    if (bytes <= limit)
        return 0;
    const qint64 target = limit - limit / 10;
    size_t count = 0;
    while (count < queue.size() && bytes > target)
        bytes -= LogWriter::queuedBytes(queue[count++]);
    queue.erase(queue.begin(), queue.begin() + qsizetype(count));
    return count;
}

bool insertNote(const QSqlDatabase &db, const QString &function, const QString &text)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(InsertRecord));
    query.addBindValue(int(LogWarning));
    query.addBindValue(QStringLiteral("logwriter.cpp"));
    query.addBindValue(0);
    query.addBindValue(function);
    query.addBindValue(text);
    query.addBindValue(QDateTime::currentSecsSinceEpoch());
    return query.exec();
}

std::vector<std::unique_ptr<IMigration>> logMigrations()
{
    std::vector<std::unique_ptr<IMigration>> list;
    list.push_back(std::make_unique<InitLogMigration>());
    list.push_back(std::make_unique<LogPushIndexMigration>());
    return list;
}

DBException stepFailed(const QSqlDatabase &db, const QString &step)
{
    const QSqlError error = db.lastError();
    const QSqlError::ErrorType type = error.type() == QSqlError::NoError ? QSqlError::StatementError : error.type();
    return DBException(QSqlError(QStringLiteral("Logs database: %1").arg(step), error.databaseText(), type,
                                 error.nativeErrorCode()));
}

bool recorded(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM migrations WHERE name = ?"));
    query.addBindValue(name);
    return query.exec() && query.next();
}

void record(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO migrations (name) VALUES (?)"));
    query.addBindValue(name);
    if (!query.exec())
        throw DBException(query.lastError());
}

// The writer's own notes go straight to standard output: handing them to the
// log service would queue them behind the very records that cannot be stored.
void note(const char *tag, const QString &text)
{
    const QByteArray line = QByteArray(tag) + "logwriter.cpp 0 LogWriter::write " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Unsent records of the push level that had to go are told on standard output
// and in a warning record, in the transaction that let them go, so the back
// office learns of the gap. One such record waits to be sent at a time, with
// the count since the writer started (`total`): a newer one takes its place.
// The rows this adds (0 when it replaced one, or could not be written).
int recordDropped(const QSqlDatabase &db, qint64 count, qint64 total)
{
    const QString text = QStringLiteral("[LOGS] op=trim status=dropped unsent=%1 total=%2").arg(count).arg(total);
    note("[WARNING] ", text);
    const QString function = QStringLiteral("LogWriter::trim");
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM logs WHERE is_sync = 0 AND function = ? AND message LIKE ?"));
    query.addBindValue(function);
    query.addBindValue(QStringLiteral("[LOGS] op=trim status=dropped %"));
    const int replaced = query.exec() ? query.numRowsAffected() : 0;
    return (insertNote(db, function, text) ? 1 : 0) - replaced;
}

bool pastStop(const std::atomic<std::chrono::steady_clock::rep> &stopBy)
{
    return std::chrono::steady_clock::now().time_since_epoch().count() >= stopBy.load();
}

QString droppedText(quint64 count, quint64 total)
{
    return QStringLiteral("[LOGS] op=write status=dropped count=%1 total=%2").arg(count).arg(total);
}

} // namespace

LogWriter::LogWriter(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->queue.reserve(QueueReserve);
}

LogWriter::~LogWriter()
{
    if (!m_thread)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopBy = (std::chrono::steady_clock::now() + std::chrono::milliseconds(StopLimitMs))
                               .time_since_epoch()
                               .count();
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    // The thread ends within the stop's time and one bounded transaction.
    m_thread->wait();
    delete m_thread;
}

void LogWriter::write(Record record)
{
    if (record.message.size() > MaxMessage)
        record.message = record.message.left(MaxMessage) + QStringLiteral(" [cut]");
    bool wake = false;
    const qint64 bytes = queuedBytes(record);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(record));
        m_shared->queuedBytes += bytes;
        ++m_shared->handedIn;
        const size_t dropped = dropOldest(m_shared->queue, m_shared->queuedBytes, m_shared->maxQueuedBytes.load());
        m_shared->dropped += dropped;
        m_shared->finished += dropped;
        wake = std::exchange(m_shared->idle, false);
    }
    if (wake)
        m_shared->wake.notify_one();
}

bool LogWriter::flush(int timeoutMs)
{
    std::unique_lock lock(m_shared->mutex);
    if (!m_shared->running)
        return false;
    const quint64 target = m_shared->handedIn;
    ++m_shared->flushWaiters;
    m_shared->wake.notify_all();
    const bool done = m_shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                              [this, target] { return m_shared->finished >= target; });
    --m_shared->flushWaiters;
    return done;
}

void LogWriter::start(const QString &path)
{
    const QString name = QStringLiteral("logs_connection");
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setHostName(QStringLiteral("korvantis"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    ThreadConnectionRegistry::instance()->setLogDatabase(db);
    // The writer starts once the tables exist (or opening failed: it then
    // keeps the records queued and tries again), never before.
    const auto startWriter = qScopeGuard([this] { startThread(); });
    PrivateFiles::prepareDatabase(path);
    if (!db.open())
        throw DBException(db.lastError());
    DbTuning::applyPragmas(db);
    std::lock_guard tables(m_shared->tables);
    create();
}

void LogWriter::clear()
{
    std::lock_guard tables(m_shared->tables);
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    const auto migrations = logMigrations();
    for (auto step = migrations.rbegin(); step != migrations.rend(); ++step)
        if (!(*step)->down(db))
            throw stepFailed(db, (*step)->name());
    ++m_shared->generation;
    m_shared->storedRows = -1;
    create();
}

// Each step and the row that records it form one transaction: a step that
// fails or is interrupted leaves the file as it was and runs again next time.
void LogWriter::create()
{
    QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    for (const auto &step : logMigrations()) {
        if (recorded(db, step->name()))
            continue;
        if (DbTuning::beginImmediateWaiting(db).isValid())
            throw stepFailed(db, step->name());
        try {
            if (!recorded(db, step->name())) {
                if (!step->up(db))
                    throw stepFailed(db, step->name());
                record(db, step->name());
            }
            if (!db.commit())
                throw stepFailed(db, step->name());
        } catch (...) {
            db.rollback();
            throw;
        }
    }
}

// The unsent rows of one level come in the order of the index (is_sync,
// level, id): each level's oldest are read on their own and merged here, so
// nothing sorts the whole of a large backlog. The levels present are found by
// one seek each.
QStringList LogWriter::unsentStatements(int ids)
{
    return {QStringLiteral("WITH RECURSIVE present(level) AS (SELECT (SELECT MIN(level) FROM logs WHERE is_sync = 0 "
                           "AND level >= ?) UNION ALL SELECT (SELECT MIN(level) FROM logs WHERE is_sync = 0 AND "
                           "level > present.level) FROM present WHERE present.level IS NOT NULL) "
                           "SELECT level FROM present WHERE level IS NOT NULL"),
            QStringLiteral("SELECT id FROM logs WHERE is_sync = 0 AND level = ? ORDER BY id LIMIT ?"),
            QStringLiteral("SELECT * FROM logs WHERE id IN (%1) ORDER BY id").arg(SqliteStatement::placeholders(ids))};
}

LogWriter::Batch LogWriter::unsent(int level, int limit) const
{
    Batch batch;
    batch.generation = m_shared->generation.load();
    const QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    const auto exec = [](QSqlQuery &query) {
        if (!query.exec())
            throw DBException(query.lastError());
    };
    QSqlQuery levels(db);
    levels.prepare(unsentStatements(0).at(0));
    levels.addBindValue(level);
    exec(levels);
    QList<qint64> ids;
    QSqlQuery oldest(db);
    oldest.prepare(unsentStatements(0).at(1));
    while (levels.next()) {
        oldest.addBindValue(levels.value(0));
        oldest.addBindValue(limit);
        exec(oldest);
        while (oldest.next())
            ids.append(oldest.value(0).toLongLong());
    }
    std::sort(ids.begin(), ids.end());
    ids.resize(std::min<qsizetype>(ids.size(), std::max(limit, 0)));
    if (ids.isEmpty())
        return batch;

    QSqlQuery query(db);
    query.prepare(unsentStatements(int(ids.size())).at(2));
    for (qint64 id : ids)
        query.addBindValue(id);
    exec(query);
    while (query.next()) {
        const QSqlRecord row = query.record();
        QJsonObject object;
        for (int i = 0; i < row.count(); ++i)
            object.insert(row.fieldName(i), QJsonValue::fromVariant(row.value(i)));
        batch.ids.append(row.value(QStringLiteral("id")).toLongLong());
        batch.rows.append(object);
    }
    return batch;
}

void LogWriter::setRowLimit(qint64 maxRows)
{
    m_shared->maxRows = std::max<qint64>(maxRows, 1);
}

void LogWriter::setByteLimit(qint64 maxBytes)
{
    m_shared->maxBytes = maxBytes;
}

void LogWriter::setQueueLimit(qint64 maxQueuedBytes)
{
    m_shared->maxQueuedBytes = std::max<qint64>(maxQueuedBytes, 1);
}

qint64 LogWriter::queuedBytes(const Record &record)
{
    return qint64(sizeof(Record)) + qint64(sizeof(QChar)) * charactersOf(record);
}

void LogWriter::setKeepLevel(int level)
{
    m_shared->keepLevel = level;
}

void LogWriter::markSent(const Batch &batch)
{
    std::lock_guard tables(m_shared->tables);
    if (batch.generation != m_shared->generation.load() || batch.ids.isEmpty())
        return;
    QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE logs SET is_sync = 1 WHERE id IN (%1)")
                      .arg(SqliteStatement::placeholders(batch.ids.size())));
    for (qint64 id : batch.ids)
        query.addBindValue(id);
    if (!query.exec())
        throw DBException(query.lastError());
}

void LogWriter::startThread()
{
    if (m_thread)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->running = true;
    }
    m_thread = QThread::create([this] { runThread(); });
    m_thread->setObjectName(QStringLiteral("LogWriter"));
    m_thread->start();
}

void LogWriter::runThread()
{
    Shared &shared = *m_shared;
    bool failing = false;
    std::vector<Record> batch;
    batch.reserve(QueueReserve);
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.queue.empty() && !shared.stopping) {
            // Gathers a while without being woken, then sleeps until a record comes.
            shared.wake.wait_for(lock, WriteLinger, [&shared] { return shared.stopping || shared.flushWaiters > 0; });
            if (shared.queue.empty() && !shared.stopping) {
                shared.idle = true;
                shared.wake.wait(lock, [&shared] { return shared.stopping || !shared.queue.empty(); });
                shared.idle = false;
            }
        }
        if (shared.queue.empty())
            break;
        batch.swap(shared.queue);
        shared.queuedBytes = 0;
        const quint64 dropped = std::exchange(shared.dropped, 0);
        lock.unlock();
        if (dropped > 0) {
            shared.untoldDrops += dropped;
            shared.queueDrops += dropped;
            note("[WARNING] ", droppedText(dropped, shared.queueDrops));
        }
        QString error;
        const size_t count = batch.size();
        const bool stored = store(batch, &error);
        if (!stored && !failing)
            note("[WARNING] ", QStringLiteral("[LOGS] op=write status=error msg=%1").arg(error));
        else if (stored && failing)
            note("[INFO] ", QStringLiteral("[LOGS] op=write status=ok msg=stored again"));
        failing = !stored;
        // What was stored of a batch that failed part way is done with.
        const size_t done = stored ? count : count - batch.size();
        if (stored)
            batch.clear(); // the records are let go here, not under the lock
        lock.lock();
        if (stored) {
            shared.finished += count;
        } else if (shared.stopping) {
            const size_t left = batch.size() + shared.queue.size();
            note("[WARNING] ", QStringLiteral("[LOGS] op=stop status=dropped count=%1 msg=%2").arg(left).arg(error));
            shared.finished += count;
            break;
        } else {
            shared.finished += done;
            requeue(batch);
        }
        shared.done.notify_all();
        if (!stored)
            shared.wake.wait_for(lock, RetryDelay, [&shared] { return shared.stopping; });
    }
    shared.running = false;
    shared.finished = shared.handedIn;
    shared.done.notify_all();
}

// The batch that could not be stored goes back before what came meanwhile.
void LogWriter::requeue(std::vector<Record> &batch)
{
    Shared &shared = *m_shared;
    batch.insert(batch.end(), std::make_move_iterator(shared.queue.begin()),
                 std::make_move_iterator(shared.queue.end()));
    shared.queue.clear();
    qint64 bytes = 0;
    for (const Record &record : batch)
        bytes += queuedBytes(record);
    const size_t dropped = dropOldest(batch, bytes, shared.maxQueuedBytes.load());
    shared.queuedBytes = bytes;
    shared.dropped += dropped;
    shared.finished += dropped;
    shared.queue.swap(batch);
}

bool LogWriter::store(std::vector<Record> &batch, QString *error)
{
    for (size_t from = 0; from < batch.size();) {
        const size_t to = chunkEnd(batch, from);
        if (pastStop(m_shared->stopBy)) {
            *error = QStringLiteral("the stop's time is up");
            batch.erase(batch.begin(), batch.begin() + qsizetype(from));
            return false;
        }
        if (!storeChunk(batch.data() + from, batch.data() + to, error)) {
            batch.erase(batch.begin(), batch.begin() + qsizetype(from));
            return false;
        }
        from = to;
    }
    return true;
}

// Waits for another writer's lock as long as the connection's busy time-out
// would, in short tries, so that a stop whose time is up ends the wait.
bool LogWriter::beginWriting(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(LockTryMs));
    QElapsedTimer waited;
    waited.start();
    while (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (!DbTuning::isBusy(query.lastError()) || waited.elapsed() >= LockWaitMs || pastStop(m_shared->stopBy)) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool LogWriter::storeChunk(const Record *begin, const Record *end, QString *error)
{
    std::lock_guard tables(m_shared->tables);
    QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    if (!db.isOpen())
        db.open();
    if (!db.isOpen()) {
        *error = db.lastError().text();
        return false;
    }
    if (!beginWriting(db, error))
        return false;
    QSqlQuery query(db);
    if (!query.prepare(QString::fromLatin1(InsertRecord))) {
        *error = query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    for (const Record *record = begin; record != end; ++record) {
        query.bindValue(0, record->level);
        query.bindValue(1, record->file);
        query.bindValue(2, record->line);
        query.bindValue(3, record->function);
        query.bindValue(4, record->message);
        query.bindValue(5, record->createdAt);
        if (!query.exec()) {
            *error = query.lastError().text();
            query.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    query.finish();
    // Records the queue let go are told once, with the records stored after them.
    const bool told = m_shared->untoldDrops > 0 &&
                      insertNote(db, QStringLiteral("LogWriter::write"), droppedText(m_shared->untoldDrops, m_shared->queueDrops));
    const qint64 rows = keepWithinLimit(db, qsizetype(end - begin) + (told ? 1 : 0));
    if (!QSqlQuery(db).exec(QStringLiteral("COMMIT"))) {
        *error = db.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_shared->storedRows = -1;
        return false;
    }
    m_shared->storedRows = rows;
    if (told)
        m_shared->untoldDrops = 0;
    foldWriteAheadLog(db);
    return true;
}

// Inside the transaction of `storeChunk`, under `tables`. The rows are counted
// only when the table may be past a limit; the records are stored even when
// trimming fails (the count is taken again next time). Unsent rows of the
// push level that had to go are counted in a warning record of their own.
qint64 LogWriter::keepWithinLimit(const QSqlDatabase &db, qsizetype added)
{
    Shared &shared = *m_shared;
    const qint64 maxRows = shared.maxRows.load();
    const qint64 maxLive = std::max<qint64>(shared.maxBytes.load() - WalShare, shared.maxBytes.load() / 4);
    try {
        const qint64 live = liveBytes(db);
        qint64 rows = shared.storedRows >= 0 ? shared.storedRows + added : -1;
        if (rows >= 0 && rows <= maxRows && live <= maxLive)
            return rows;
        if (rows < 0)
            rows = LogRetention::rowCount(db);
        qint64 excess = 0;
        if (rows > maxRows)
            excess = std::min<qint64>(rows - LogRetention::trimTarget(maxRows), LogRetention::TrimBatch);
        if (live > maxLive && live > 0) {
            // The share of the rows that holds the bytes over the target, rounded up.
            const qint64 over = live - LogRetention::trimTarget(maxLive);
            excess = std::max(excess, qint64((double(rows) * double(over) + double(live) - 1) / double(live)));
        }
        // One store removes a bounded batch, so that a large file left by an
        // older version shrinks over several stores and a stop never waits
        // for the whole of it.
        excess = std::min<qint64>(excess, LogRetention::TrimBatch);
        qint64 unsentDropped = 0;
        rows -= LogRetention::removeOldest(db, std::min(excess, rows), shared.keepLevel.load(), &unsentDropped);
        if (unsentDropped > 0)
            rows += recordDropped(db, unsentDropped, shared.unsentDropped += unsentDropped);
        shared.trimFailing = false;
        return rows;
    } catch (const AppException &e) {
        if (!std::exchange(shared.trimFailing, true))
            note("[WARNING] ", QStringLiteral("[LOGS] op=trim status=error msg=%1").arg(e.text()));
        return -1;
    }
}

// Once the write-ahead log has grown past a few megabytes, folds it back
// into the file and empties it, without waiting: a reader that holds it up
// leaves it folded as far as it can be, to be tried again a second later. A
// stop leaves it to the next start.
void LogWriter::foldWriteAheadLog(const QSqlDatabase &db)
{
    Shared &shared = *m_shared;
    const auto now = std::chrono::steady_clock::now();
    if (shared.stopBy.load() != NoStop || now < shared.foldAfter ||
        QFileInfo(db.databaseName() + QStringLiteral("-wal")).size() <= WalFoldBytes)
        return;
    if (DbTuning::fold(db, 0) != DbTuning::Folded::Emptied)
        shared.foldAfter = now + FoldRetry;
}
