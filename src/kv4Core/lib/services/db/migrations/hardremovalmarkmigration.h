#pragma once

#include "imigration.h"

// The marks a hard removal leaves on the records it deleted (table, uuid and
// the time of the removal), so that an older row of them that the back office
// sends afterwards, an echo of a change that was on its way, stays out.
class HardRemovalMarkMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("HardRemovalMarkMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
