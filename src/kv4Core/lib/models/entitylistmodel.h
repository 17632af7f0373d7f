#pragma once

#include "models/entitymodel.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"

#include <QAtomicInteger>
#include <QHash>
#include <QList>
#include <QMutex>

// A list model that holds one table's rows as entities of type T.
//
// A reload builds the new list aside, on the pool thread that read the rows,
// and swaps it in on the model's own thread inside one model reset: a view
// never sees a half-built list and every reset reaches it on its own thread.
// The list is guarded by a mutex, so the lookups (and `rowCount` and `data`)
// may be called from any thread; each returns a copy. When reloads overlap, the
// list never steps back: rows read by an older reload that finishes after a
// newer one are dropped (its reset still comes, over the newer rows).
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
        return AsyncSQLQuery::startThen(read,
                                      [this, load, function](QFuture<QList<T>> rows) {
                                          return absorbFailure(rows.then(this,
                                                                         [this, load](QList<T> loaded) {
                                                                             applyLoad(load, std::move(loaded));
                                                                         }),
                                                               function, "load");
                                      });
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
    // Every finished reload is announced by one reset; rows read before those
    // already shown leave the list as it is.
    void applyLoad(quint64 load, QList<T> rows)
    {
        const bool newer = load > m_loadApplied;
        if (newer)
            m_loadApplied = load;
        changeRows([&rows, newer](QList<T> &held) {
            if (newer)
                held = std::move(rows);
        });
    }

    mutable QMutex m_lock;
    QList<T> m_rows;
    // Reloads are numbered as they start; the number of the rows shown (read
    // and written on the model's thread only).
    QAtomicInteger<quint64> m_loadsStarted = 0;
    quint64 m_loadApplied = 0;
};
