#pragma once

#include "imigration.h"

// The number of rows each journal (`sync`, `http_sync`) still has to deliver,
// unsent or held, kept in `journal_waiting` by triggers on every write of the
// journal (a row added or removed, a row's state changed), in the transaction
// of the write: the count staff see is read from it at once, however many
// rows wait, and it follows from what each statement changed.
class SyncWaitingCountMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncWaitingCountMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
