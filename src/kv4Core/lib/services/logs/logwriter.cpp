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

struct LogWriter::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<Record> queue;
    // The writing thread sleeps untimed: the next record wakes it.
    bool idle = false;
    int flushWaiters = 0;
    quint64 handedIn = 0;  // records ever handed to `write`
    quint64 finished = 0;  // of those, stored or let go
    quint64 dropped = 0;   // let go since the last warning
    bool stopping = false;
    bool running = false;
    // Held while the tables are written or made anew.
    std::mutex tables;
    std::atomic<quint64> generation{0};
    std::atomic<qint64> maxRows{LogRetention::DefaultMaxRows};
    std::atomic<int> keepLevel{LogWarning};
    // The rows the table holds at most, as far as the writer knows (others
    // only delete); -1 before it was counted. Under `tables`.
    qint64 storedRows = -1;
    bool trimFailing = false;
};

namespace {

constexpr auto RetryDelay = std::chrono::milliseconds(1000);
constexpr auto WriteLinger = std::chrono::milliseconds(20);
constexpr size_t QueueReserve = 4096;
// When the queue is full, this many of the oldest records go at once.
constexpr size_t DropChunk = LogWriter::MaxQueued / 10;

// Lets the oldest records of a full queue go; how many.
size_t dropOldest(std::vector<LogWriter::Record> &queue)
{
    if (queue.size() <= size_t(LogWriter::MaxQueued))
        return 0;
    const size_t count = std::max(DropChunk, queue.size() - size_t(LogWriter::MaxQueued));
    queue.erase(queue.begin(), queue.begin() + qsizetype(std::min(count, queue.size())));
    return count;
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
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void LogWriter::write(Record record)
{
    if (record.message.size() > MaxMessage)
        record.message = record.message.left(MaxMessage) + QStringLiteral(" [cut]");
    bool wake = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queue.push_back(std::move(record));
        ++m_shared->handedIn;
        const size_t dropped = dropOldest(m_shared->queue);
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

LogWriter::Batch LogWriter::unsent(int level, int limit) const
{
    Batch batch;
    batch.generation = m_shared->generation.load();
    QSqlQuery query(ThreadConnectionRegistry::instance()->logDatabase());
    // The ids come from the index alone; only the rows read are fetched.
    query.prepare(QStringLiteral("SELECT * FROM logs WHERE id IN (SELECT id FROM logs WHERE is_sync = 0 AND "
                                 "level >= ? ORDER BY id LIMIT ?) ORDER BY id"));
    query.addBindValue(level);
    query.addBindValue(limit);
    if (!query.exec())
        throw DBException(query.lastError());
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
        const quint64 dropped = std::exchange(shared.dropped, 0);
        lock.unlock();
        if (dropped > 0)
            note("[WARNING] ", QStringLiteral("[LOGS] op=write status=dropped count=%1").arg(dropped));
        QString error;
        const bool stored = store(batch, &error);
        if (!stored && !failing)
            note("[WARNING] ", QStringLiteral("[LOGS] op=write status=error msg=%1").arg(error));
        else if (stored && failing)
            note("[INFO] ", QStringLiteral("[LOGS] op=write status=ok msg=stored again"));
        failing = !stored;
        const size_t count = batch.size();
        if (stored)
            batch.clear(); // the records are let go here, not under the lock
        lock.lock();
        if (stored) {
            shared.finished += count;
        } else if (shared.stopping) {
            shared.finished += count;
            break;
        } else {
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
    const size_t dropped = dropOldest(batch);
    shared.dropped += dropped;
    shared.finished += dropped;
    shared.queue.swap(batch);
}

bool LogWriter::store(const std::vector<Record> &batch, QString *error)
{
    std::lock_guard tables(m_shared->tables);
    QSqlDatabase db = ThreadConnectionRegistry::instance()->logDatabase();
    if (!db.isOpen())
        db.open();
    QSqlQuery query(db);
    if (!db.isOpen() || !query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = db.isOpen() ? query.lastError().text() : db.lastError().text();
        return false;
    }
    if (!query.prepare(QStringLiteral(
            "INSERT INTO logs (level, file, line, function, message, created_at) VALUES (?, ?, ?, ?, ?, ?)"))) {
        *error = query.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    for (const Record &record : batch) {
        query.bindValue(0, record.level);
        query.bindValue(1, record.file);
        query.bindValue(2, record.line);
        query.bindValue(3, record.function);
        query.bindValue(4, record.message);
        query.bindValue(5, record.createdAt);
        if (!query.exec()) {
            *error = query.lastError().text();
            query.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    query.finish();
    const qint64 rows = keepWithinLimit(db, qsizetype(batch.size()));
    if (!QSqlQuery(db).exec(QStringLiteral("COMMIT"))) {
        *error = db.lastError().text();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_shared->storedRows = -1;
        return false;
    }
    m_shared->storedRows = rows;
    return true;
}

// Inside the transaction of `store`, under `tables`. The rows are counted only
// when the table may be past the limit; the records are stored even when
// trimming fails (the count is taken again next time).
qint64 LogWriter::keepWithinLimit(const QSqlDatabase &db, qsizetype added)
{
    Shared &shared = *m_shared;
    const qint64 maxRows = shared.maxRows.load();
    if (shared.storedRows >= 0 && shared.storedRows + added <= maxRows)
        return shared.storedRows + added;
    try {
        const qint64 rows = LogRetention::trim(db, maxRows, shared.keepLevel.load());
        shared.trimFailing = false;
        return rows;
    } catch (const AppException &e) {
        if (!std::exchange(shared.trimFailing, true))
            note("[WARNING] ", QStringLiteral("[LOGS] op=trim status=error msg=%1").arg(e.text()));
        return -1;
    }
}
