#pragma once

#include "entities/shift.h"
#include "models/entitylistmodel.h"

// Every general and personal shift the terminal knows, highest number first,
// and the writer of shifts: `insert` stores shifts in table `shift` and, once
// they are committed, places them in the list (a known uuid is replaced in place,
// a new one goes to row 0). The list changes only on the model's thread, as
// one model reset; the lookups may be called from any thread.
//
// A failed write of `insert` is logged ("[MODEL][SHIFT] op=save ...") and its
// future fails with the same exception; the list is left as it was. A failed
// reload or purge is logged and its future finishes normally.
class ShiftModel : public EntityListModel<Shift>
{
    Q_OBJECT
public:
    explicit ShiftModel(QObject *parent = nullptr);
    ~ShiftModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first general shift of the list (after a reload, the one
    // with the highest number); a default shift when there is none.
    Shift generalShift() const;
    // A copy of the first shift with that uuid; a default shift when none has it.
    Shift shiftByUuid(const QString &uuid) const;
    // A copy of the shift at that row; a default shift outside the list.
    Shift shiftAt(int row) const;
    // The row of the first shift with that uuid; -1 when none has it.
    int indexOfUuid(const QString &uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the shifts closed more than `dayOld` days ago, except the
    // general shift with the highest number and each user's personal shift
    // with that user's highest number. The list is not reloaded.
    VoidFuture removeOldEntity(int dayOld) override;
    // Stores the shift (an upsert by uuid), then places it in the list. Called
    // on a pool thread, the write runs at once inside that thread's transaction.
    VoidFuture insert(const Shift &shift);
    // The same for several shifts with one statement; an empty list writes nothing.
    VoidFuture insert(const QList<Shift> &shiftList);
    // Places shifts already stored (by another writer) in the list, on the model's thread.
    void placeStored(const QList<Shift> &shifts);

protected:
    QVariant roleValue(const Shift &shift, int role) const override;

private:
    static void place(QList<Shift> &held, const QList<Shift> &shifts);
};
