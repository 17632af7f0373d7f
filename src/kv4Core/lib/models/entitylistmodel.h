#pragma once

#include "models/entitymodel.h"
#include "shared/appexception.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbtuning/aftercommit.h"
#include "shared/futurerelay.h"

#include <QAtomicInteger>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

// A list model that holds one table's rows as entities of type T.
//
// A reload builds the new list aside, on the pool thread that read the rows,
// and swaps it in on the model's own thread inside one model reset: a view
// never sees a half-built list and every reset reaches it on its own thread.
// The list is guarded by a mutex, so the lookups (and `rowCount` and `data`)
// may be called from any thread; each returns a copy. When reloads overlap, the
// list never steps back: rows read by an older reload that finishes after a
// newer one are dropped (its reset still comes, over the newer rows).
//
// A write through the model (`storeThen`) counts as a load: once committed it
// is laid over the list, numbered like the reloads, and laid again over the
// rows of any reload that started before it, since that reload may have read
// the table without it. So a reload never undoes a write.
//
// Every step that touches the model runs on the model's thread while it lives
// (FutureRelay::on): a model destroyed with a read or a write in flight is
// never touched.
template <typename T>
class EntityListModel : public EntityModel
{
public:
    int rowCount(const QModelIndex & = QModelIndex()) const override
    {
        const QMutexLocker lock(&m_lock);
        return int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QMutexLocker lock(&m_lock);
        const int row = index.row();
        return row >= 0 && row < m_rows.size() ? roleValue(m_rows.at(row), role) : QVariant();
    }

protected:
    explicit EntityListModel(QObject *parent) : EntityModel(parent) {}

    // The value of `role` for one row; an invalid variant for a role the model has not.
    virtual QVariant roleValue(const T &row, int role) const = 0;
    // Called with the new list, under the lock, whenever the list changes; a
    // model with an index of its own rebuilds it here.
    virtual void indexRows(const QList<T> &) {}

    // Swaps the rows `read` brings in, on the model's thread, as one reset. A
    // failed read is logged (op=load, with `function` as context) and leaves the
    // list as it was; the returned future then finishes normally. `read` starts
    // the read and gives its future (see AsyncSQLQuery::startThen).
    template <typename Read>
    VoidFuture reloadFrom(Read read, const char *function)
    {
        const quint64 load = m_loadsStarted.fetchAndAddOrdered(1) + 1;
        m_loadsRunning.fetchAndAddOrdered(1);
        return AsyncSQLQuery::startThen(read, [this, load, function](QFuture<QList<T>> rows) {
            return FutureRelay::on(this, rows, [this, load, function](QFuture<QList<T>> read) {
                // A step that takes the future runs on a cancellation too, and
                // `on` cancels when the model is gone: the guard, read on the
                // model's thread, says whether it still is.
                return read.then([guard = QPointer<QObject>(this), this, load, function](QFuture<QList<T>> done) {
                    if (guard)
                        endLoad(load, done, function);
                });
            });
        });
    }

    // Stores rows with `write` (started as the work of AsyncSQLQuery::startThen:
    // at once inside the calling pool thread's transaction) and, once the write
    // has committed (AfterCommit), lays `change` over the list on the model's
    // thread as one reset. A rolled-back or failed write changes nothing. A
    // failed write fails the future with its exception, logged first (op=save)
    // when `function` is given. The future finishes with the write, on the
    // thread that wrote, without waiting for the model's thread.
    template <typename Write>
    VoidFuture storeThen(Write write, std::function<void(QList<T> &)> change, const char *function)
    {
        // Finished once the write has committed; cancelled, as the last holder
        // lets go of it, when it never is.
        auto committed = std::make_shared<QPromise<void>>();
        committed->start();
        FutureRelay::on(this, committed->future(), [this, change](VoidFuture done) {
            return done.then([this, change] { layOver(change); });
        });
        return AsyncSQLQuery::startThen(std::move(write), [this, committed, function](VoidFuture stored) {
            VoidFuture shown = stored.then([committed] { AfterCommit::run([committed] { committed->finish(); }); });
            return function ? failLogged(shown, function, "save") : shown;
        });
    }

    // Lays `change` over the list, as a write stored by another writer:
    // counted like storeThen's. Called from any thread while the model lives.
    void layOverStored(std::function<void(QList<T> &)> change)
    {
        if (QThread::currentThread() == thread()) {
            layOver(std::move(change));
            return;
        }
        QMetaObject::invokeMethod(this, [this, change = std::move(change)] { layOver(change); }, Qt::QueuedConnection);
    }

    // Changes the list in place on the model's thread, as one reset.
    template <typename Change>
    void changeRows(Change change)
    {
        beginResetModel();
        {
            const QMutexLocker lock(&m_lock);
            change(m_rows);
            indexRows(m_rows);
        }
        endResetModel();
    }

    // Runs `read` over the list under the lock and returns what it returns.
    template <typename Read>
    auto readRows(Read read) const
    {
        const QMutexLocker lock(&m_lock);
        return read(m_rows);
    }

    // A copy of the row; a default entity outside the list.
    T rowAt(int row) const
    {
        return readRows([row](const QList<T> &rows) { return row >= 0 && row < rows.size() ? rows.at(row) : T(); });
    }

    // A copy of the first row `match` accepts, scanning from row 0; a default entity when none does.
    template <typename Match>
    T firstRow(Match match) const
    {
        return readRows([&match](const QList<T> &rows) {
            for (const T &row : rows) {
                if (match(row))
                    return row;
            }
            return T();
        });
    }

    // Copies of every row `match` accepts, in list order.
    template <typename Match>
    QList<T> rowsWhere(Match match) const
    {
        return readRows([&match](const QList<T> &rows) {
            QList<T> accepted;
            for (const T &row : rows) {
                if (match(row))
                    accepted << row;
            }
            return accepted;
        });
    }

    // The number of the first row `match` accepts; -1 when none does.
    template <typename Match>
    int firstRowIndex(Match match) const
    {
        return readRows([&match](const QList<T> &rows) {
            for (qsizetype row = 0; row < rows.size(); ++row) {
                if (match(rows.at(row)))
                    return int(row);
            }
            return -1;
        });
    }

    // The row number of each key `keyOf` gives in `rows`; a key held by
    // several rows names the last of them.
    template <typename KeyOf>
    static auto rowIndex(const QList<T> &rows, KeyOf keyOf)
    {
        QHash<std::decay_t<decltype(keyOf(rows.first()))>, int> index;
        index.reserve(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row)
            index.insert(keyOf(rows.at(row)), int(row));
        return index;
    }

    // A copy of the row that `index` (kept by indexRows) gives for `key`; a
    // default entity when it gives none.
    template <typename Key>
    T indexedRow(const QHash<Key, int> &index, const Key &key) const
    {
        return readRows([&index, &key](const QList<T> &rows) {
            const auto found = index.constFind(key);
            return found == index.cend() ? T() : rows.at(*found);
        });
    }

private:
    struct Write
    {
        quint64 number;
        std::function<void(QList<T> &)> change;
    };

    // Every finished reload is announced by one reset; rows read before those
    // already shown leave the list as it is. Writes laid after the reload
    // started are laid again over its rows; those laid before it are in them.
    // A failed read is logged and changes nothing; an exception outside the
    // AppException family passes to the reload's future.
    void endLoad(quint64 load, QFuture<QList<T>> done, const char *function)
    {
        QList<T> rows;
        try {
            if (done.resultCount() == 0) {
                done.waitForFinished(); // rethrows what the read threw; else it was cancelled
                loadEnded();
                return;
            }
            rows = done.result();
        } catch (const AppException &e) {
            logFailure(function, "load", e);
            loadEnded();
            return;
        } catch (...) {
            loadEnded();
            throw;
        }
        const bool newer = load > m_loadApplied;
        if (newer) {
            m_loadApplied = load;
            m_writes.removeIf([load](const Write &write) { return write.number < load; });
        }
        changeRows([this, &rows, newer](QList<T> &held) {
            if (!newer)
                return;
            held = std::move(rows);
            for (const Write &write : std::as_const(m_writes))
                write.change(held);
        });
        loadEnded();
    }

    // With no reload left running, no write needs laying again.
    void loadEnded()
    {
        if (m_loadsRunning.fetchAndSubOrdered(1) == 1)
            m_writes.clear();
    }

    // A committed write, numbered as a load, kept while a reload that started
    // before it runs.
    void layOver(std::function<void(QList<T> &)> change)
    {
        const quint64 number = m_loadsStarted.fetchAndAddOrdered(1) + 1;
        changeRows([&change](QList<T> &held) { change(held); });
        if (m_loadsRunning.loadAcquire() > 0)
            m_writes.append({number, std::move(change)});
    }

    mutable QMutex m_lock;
    QList<T> m_rows;
    // Reloads are numbered as they start and writes as they are laid over;
    // the reloads not ended yet; the number of the rows shown and the writes
    // laid while reloads ran (both on the model's thread only).
    QAtomicInteger<quint64> m_loadsStarted = 0;
    QAtomicInteger<int> m_loadsRunning = 0;
    quint64 m_loadApplied = 0;
    QList<Write> m_writes;
};
