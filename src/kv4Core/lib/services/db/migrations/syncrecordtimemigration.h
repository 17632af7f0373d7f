#pragma once

#include "imigration.h"

// The time of the record a `sync` row carries (the "updated_at" of its body)
// kept in a column of its own, `record_updated_at`, and an index by record and
// state that holds it with the row's own stamp: whether an incoming row is
// newer than the changes of its record still waiting to be sent is then told
// by one index look-up, never by reading the bodies of the waiting rows, which
// may be large. Rows written without the column get it from their body as they
// are inserted.
class SyncRecordTimeMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("SyncRecordTimeMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
