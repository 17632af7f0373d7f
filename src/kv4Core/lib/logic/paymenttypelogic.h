#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>

class PaymentType;

// Read questions about payment types. The held id plays no part. A failing
// statement leaves its DBException in the future.
class PaymentTypeLogic
{
public:
    explicit PaymentTypeLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

    // The active, live payment types by id (a later row of one id replaces an earlier one).
    QFuture<QMap<int, PaymentType>> paymentTypes() const;
    // The same rows as a list, in the order the database returns them.
    QFuture<QList<PaymentType>> types() const;
    // The ids of the live payment types of that kind, active or not; the kind
    // is compared exactly.
    QFuture<QList<int>> paymentTypesId(const QString &type) const;

private:
    int m_id = 0;
};
