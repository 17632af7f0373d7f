#pragma once

#include "imigration.h"

// Indexes of both journals by their sent mark: the read of the unsent rows in
// journal order and the purge of the sent ones touch only the rows they want.
class SyncUnsentIndexMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncUnsentIndexMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
