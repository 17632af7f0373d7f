#pragma once

#include "imigration.h"

// Halls and tables get uuids, orders name their table by uuid (every order is carried over); table
// bookings.
class BookingTableMigration : public IMigration
{
public:
    QString name() const override { return QStringLiteral("BookingTableMigration"); }
    bool up(const QSqlDatabase &db) override;
    bool down(const QSqlDatabase &db) override;
};
