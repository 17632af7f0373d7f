#pragma once

#include <QString>

#include <memory>
#include <QStringList>
#include <QVariantMap>

class TestDatabase;

// Rows of orders, receipts, items and payments written straight into a
// migrated point database with bound INSERTs, so a test states exactly which
// columns hold NULL ("QVariant()") and which the empty text ("empty()").
// Receipts default to legal entity "le-1" and taxation "osn", unpaid; rows
// without a created_at get increasing times in the order they are written.
class OrderFixture
{
public:
    explicit OrderFixture(TestDatabase &db) : m_db(db) {}

    static QString empty() { return QStringLiteral(""); }

    void row(const QString &table, QVariantMap values);
    void order(const QString &uuid, const QVariantMap &values = {});
    void receipt(const QString &uuid, const QString &orderUuid, const QString &type, const QVariantMap &values = {});
    void item(const QString &uuid, const QString &receiptUuid, const QVariantMap &values = {});
    void payment(const QString &uuid, const QString &receiptUuid, int amount, const QVariantMap &values = {});
    // Sets one column of the row with that uuid.
    void set(const QString &table, const QString &uuid, const QString &column, const QVariant &value);
    int count(const QString &table) const;

    // The shared picture, described in orderfixture.cpp: orders "order-1"
    // (shift and client), "order-2" (no shift, no client), "order-3" (empty
    // shift and client), "order-deleted", and receipts of "order-ghost", which
    // has no row; every receipt type, paid and unpaid, returned and deleted
    // items, payments, fiscal records, recipe changes, keg actions, bookings,
    // a delivery, statuses, menus and a legal entity.
    void fillStandard();
    // A migrated database holding that picture.
    static std::unique_ptr<TestDatabase> standardDatabase();

private:
    qint64 nextTime();

    TestDatabase &m_db;
    qint64 m_clock = 100000;
};
