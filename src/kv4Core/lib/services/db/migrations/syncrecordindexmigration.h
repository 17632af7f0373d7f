#pragma once

#include "imigration.h"

// Indexes of both journals by record and state: the read of what goes to the
// back office next finds whether a held row of a row's record comes before it
// with one look-up, however many rows are held.
class SyncRecordIndexMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncRecordIndexMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
