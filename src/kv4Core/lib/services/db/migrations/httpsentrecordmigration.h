#pragma once

#include "imigration.h"

// The records of the REST queue whose call has ever reached the back office,
// one row each, kept when the sent calls themselves are purged: a record the
// back office holds is removed there as well. Triggers write the row in the
// statement that marks a call sent (or stores one as sent), whichever path
// does it.
class HttpSentRecordMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("HttpSentRecordMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up`; the fresh-install schema runs them as well.
    static QStringList createStatements();
};
