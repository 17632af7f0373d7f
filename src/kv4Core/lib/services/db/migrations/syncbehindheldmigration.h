#pragma once

#include "imigration.h"

// A mark on every journal row (`sync` and `http_sync`), `behind_held`: 1 when
// an older row of its record is held, 0 otherwise. Triggers keep it on every
// write of the journals (a row added, a row held, sent, superseded or
// removed, a row moved to another record), and a partial index lists the
// unsent rows that wait behind no held row: the read of what goes to the back
// office next takes them from that index at once, whatever the number of held
// records and of the rows waiting behind them.
class SyncBehindHeldMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncBehindHeldMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
