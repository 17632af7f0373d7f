#pragma once

#include "entities/sync.h"
#include "repos/entityrepo.h"
#include "shared/contracts/flowresult.h"
#include "testappcore.h"

#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>

// A whole core over a fresh migrated point database, with what flow tests need
// around `AppCore::dispatch`: the outcome of a run as the caller sees it, the
// table announcements and journal announcements it caused, fixture writes and
// read-backs. Waiting serves the main thread's events, so queued announcements
// arrive as in the application.
class FlowBench
{
public:
    // What a dispatch gave: success with the result list, or the error's texts.
    struct Outcome
    {
        bool ok = false;
        QList<QJSValue> values;
        QString message;
        QString description;
    };

    explicit FlowBench(const QList<ConfigTable::Row> &config = {});
    ~FlowBench();

    AppCore &core();
    AppEnv &env();

    // Runs the flow through the dispatcher and waits for its answer.
    Outcome dispatch(const QString &name, const QJsonObject &args);
    // Starts the flow through the dispatcher; `await` waits for it.
    QFuture<FlowResult> start(const QString &name, const QJsonObject &args);
    static Outcome await(QFuture<FlowResult> future);

    // Writes the records (waited for; fails the test on an error).
    template <typename T>
    void store(const T &records)
    {
        wait(EntityRepo::insertAsGiven(records));
    }
    // Runs a statement with bound values (fixture rows of plain tables).
    void exec(const QString &sql, const QVariantList &binds = {});
    // Runs a statement and returns the first column of the first row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Runs a statement and returns every row's first column.
    QVariantList column(const QString &sql, const QVariantList &binds = {});
    // The `sync` rows about the entity, oldest first.
    QList<Sync> journal(const QString &entityUuid);
    int journalCount();

    // Announcements seen since the bench was built or last cleared.
    QList<QSet<QString>> tablesChanged;
    // Each `rowsChanged` as its table and uuids, with the number of
    // `tablesChanged` seen before it.
    struct RowsChanged
    {
        QString table;
        QStringList uuids;
        qsizetype tablesBefore = 0;
        bool operator==(const RowsChanged &) const = default;
    };
    QList<RowsChanged> rowsChanged;
    // Journal rows as the sync model announced them, on whichever thread
    // committed them: flows of several threads append under the lock.
    QList<QList<Sync>> inserted;
    void clearSeen();

    // An open general shift with this uuid is stored and becomes the current one.
    void openShift(const QString &uuid = QStringLiteral("shift-1"));
    // The current general shift is closed at that time, stored and in the environment.
    void closeShift(qint64 closedAt);
    // Lets queued calls and posted values reach the main thread.
    static void settle();

private:
    static void wait(QFuture<void> future);

    std::unique_ptr<TestAppCore> m_app;
    QMutex m_insertedLock;
};
