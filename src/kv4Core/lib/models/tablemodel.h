#pragma once

#include "entities/table.h"
#include "models/entitylistmodel.h"

// The restaurant's tables that are not removed, in the table's order, with
// their place and shape on the hall plan.
class TableModel : public EntityListModel<Table>
{
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr);
    ~TableModel() override;

    QHash<int, QByteArray> roleNames() const override;

    // A copy of the first table with exactly that uuid; a default table when none has it.
    Table tableByUuid(const QString &uuid) const;

public Q_SLOTS:
    VoidFuture update(QString uuid = QString()) override;
    // Deletes the removed tables no order names; the day count is not used.
    VoidFuture removeOldEntity(int day = 0) override;

protected:
    QVariant roleValue(const Table &table, int role) const override;
};
