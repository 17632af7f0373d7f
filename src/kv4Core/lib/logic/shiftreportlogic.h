#pragma once

#include <QFuture>
#include <QString>

class QJsonObject;

// The report of one shift, by the shift's uuid: its receipts counted as sales,
// returns and advances; sales, returns and their difference per department,
// split into what was settled in cash, cashless or by an advance paid earlier;
// income and refunds; the cash drawer from the opening amount to the balance.
// Money is integer minor units, summed in 64 bits; a sum beyond them fails the
// report instead of wrapping.
class ShiftReportLogic
{
public:
    explicit ShiftReportLogic(const QString &uuid) : m_uuid(uuid) {}

    QString uuid() const { return m_uuid; }

    // Runs on the global pool (five statements, whatever the size of the
    // shift) and hands back the report; an empty object when no shift has the
    // uuid. A failed statement or an overflowing sum fails the future. The
    // object may be dropped as soon as this returns.
    QFuture<QJsonObject> report() const;

private:
    QString m_uuid;
};
