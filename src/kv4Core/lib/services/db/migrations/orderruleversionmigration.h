#pragma once

#include "imigration.h"

// The order's receipt rule gets a version of its own (`discount_rule_at`):
// the time staff last typed, set or took off the rule. A change of the
// order's lines rewrites the order's row, but never the rule's version, so
// the rule typed last wins on every terminal whatever else changed since.
// Rows stored before carry no version: their rule is the oldest.
class OrderRuleVersionMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("OrderRuleVersionMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;

    // The statements of `up` that the fresh-install schema runs as well.
    static QStringList createStatements();
};
