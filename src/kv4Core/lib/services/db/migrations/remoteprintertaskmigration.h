#pragma once

#include "imigration.h"

// Printer tasks get their printer, users, status and attempts.
class RemotePrinterTaskMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("RemotePrinterTaskMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
