#pragma once

#include "pages/orderspage/models/viewmodelbase.h"

#include <QList>
#include <QSet>

#include <optional>

// A view model over a list of `Row` records, each identified by its `uuid`
// field and compared with `==`. A new list is applied in place, row by row, so
// that views keep the delegates of the rows that stay: rows gone from the list
// are removed (last first), new rows inserted, kept rows moved to their new
// place and updated; only a kept row whose values differ is announced as
// changed. The model is never reset and every change is one row wide.
template <typename Row>
class AbstractViewModel : public ViewModelBase
{
public:
    using ViewModelBase::ViewModelBase;
    ~AbstractViewModel() override = default;

    int rowCount(const QModelIndex & = QModelIndex()) const override { return int(rows.size()); }

protected:
    void setRows(QList<Row> newRows);
    // Applies fresh values of the one row at `at`, leaving the others as they
    // are: the row takes `row` in place (announced only when it differs), or
    // leaves the list when there is none. The caller keeps the list's order.
    void setRow(qsizetype at, std::optional<Row> row);

    // The first row from index `from` on with that uuid, or -1.
    qsizetype indexOf(const QString &uuid, qsizetype from = 0) const;

    QList<Row> rows;

private:
    void removeAt(qsizetype at);
    void overwrite(qsizetype at, const Row &row);
};

template <typename Row>
qsizetype AbstractViewModel<Row>::indexOf(const QString &uuid, qsizetype from) const
{
    for (qsizetype i = from; i < rows.size(); ++i) {
        if (rows.at(i).uuid == uuid)
            return i;
    }
    return -1;
}

template <typename Row>
void AbstractViewModel<Row>::setRows(QList<Row> newRows)
{
    busy = true;
    QSet<QString> listed;
    listed.reserve(newRows.size());
    for (const Row &row : std::as_const(newRows))
        listed.insert(row.uuid);
    for (qsizetype n = rows.size() - 1; n >= 0; --n) {
        if (!listed.contains(rows.at(n).uuid))
            removeAt(n);
    }
    for (qsizetype a = 0; a < newRows.size(); ++a) {
        const qsizetype i = indexOf(newRows.at(a).uuid, a);
        if (i < 0) {
            beginInsertRows(QModelIndex(), int(a), int(a));
            rows.insert(a, newRows.at(a));
            endInsertRows();
            continue;
        }
        if (i != a) {
            beginMoveRows(QModelIndex(), int(i), int(i), QModelIndex(), int(a));
            rows.move(i, a);
            endMoveRows();
        }
        overwrite(a, newRows.at(a));
    }
    busy = false;
}

template <typename Row>
void AbstractViewModel<Row>::setRow(qsizetype at, std::optional<Row> row)
{
    busy = true;
    if (row)
        overwrite(at, *row);
    else
        removeAt(at);
    busy = false;
}

template <typename Row>
void AbstractViewModel<Row>::removeAt(qsizetype at)
{
    beginRemoveRows(QModelIndex(), int(at), int(at));
    rows.removeAt(at);
    endRemoveRows();
}

template <typename Row>
void AbstractViewModel<Row>::overwrite(qsizetype at, const Row &row)
{
    if (rows.at(at) == row)
        return;
    rows[at] = row;
    const QModelIndex changed = index(int(at), 0);
    Q_EMIT dataChanged(changed, changed, {});
}
