#pragma once

#include "models/entitymodel.h"

#include <QList>
#include <QMutex>

// A list model that holds one table's rows as entities of type T.
//
// A reload builds the new list aside, on the pool thread that read the rows,
// and swaps it in on the model's own thread inside one model reset: a view
// never sees a half-built list and every reset reaches it on its own thread.
// The list is guarded by a mutex, so the lookups (and `rowCount` and `data`)
// may be called from any thread; each returns a copy.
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

    // Swaps the rows `rows` brings in, on the model's thread, as one reset. A
    // failed read is logged (op=load, with `function` as context) and leaves the
    // list as it was; the returned future then finishes normally.
    VoidFuture reloadFrom(QFuture<QList<T>> rows, const char *function)
    {
        return absorbFailure(rows.then(this, [this](QList<T> loaded) { replaceRows(std::move(loaded)); }), function,
                             "load");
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

private:
    void replaceRows(QList<T> rows)
    {
        changeRows([&rows](QList<T> &held) { held = std::move(rows); });
    }

    mutable QMutex m_lock;
    QList<T> m_rows;
};
