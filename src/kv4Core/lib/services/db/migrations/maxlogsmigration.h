/*
 * Presents to the runner a step that makes the max_logs table and removes it again.
 */
#pragma once

#include "imigration.h"

// The log of age-verification requests.
class MaxLogsMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("MaxLogsMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
