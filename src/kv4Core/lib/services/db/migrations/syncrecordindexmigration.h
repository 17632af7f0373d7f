#pragma once

#include "imigration.h"

// Indexes of both journals by record and state, and by state and journal
// order carrying the record: the read of what goes to the back office next
// finds whether a held row of a row's record comes before it with one
// look-up, and passes the rows waiting behind held rows in the index alone,
// without reading them from the table; and by uuid, so that marking a row
// sent or held reads that row alone.
class SyncRecordIndexMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncRecordIndexMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
