/*
 * Computes the report of one shift as a JSON object. ReportRun::build reads the shift and its paid
 * receipts, then adds payments and department sums to those receipts by uuid, so the receipts must
 * be read first. Once they are complete, Totals::fold sorts each into sales, returns or advances
 * and splits the department amounts by how they were settled. ReportRun::result derives net
 * figures and the drawer balance from the totals. Sums go through plus and minus, which throw on
 * overflow, and the exception ends the run.
 */
#include "shiftreportlogic.h"

#include "logic/querytext.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/textexception.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtNumeric>

#include <limits>
#include <optional>
#include <utility>

namespace {

// Being noreturn, it lets the checks below fall through to their return statement without another
// branch.
[[noreturn]] void refuseOverflow()
{
    throw TextException(QCoreApplication::translate("ShiftReportLogic", "Сумма вне допустимого диапазона"),
                        QString());
}

// The largest qint64 plus 1 throws here instead of turning negative.
qint64 plus(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        refuseOverflow();
    return sum;
}

// The counterpart for differences; a negative result is fine as long as it fits.
qint64 minus(qint64 a, qint64 b)
{
    qint64 difference = 0;
    if (qSubOverflow(a, b, &difference))
        refuseOverflow();
    return difference;
}

// The share of `part` in `running` of `whole`, rounded half up (for
// non-negative values): (whole + 2 * part * running) / (2 * whole), truncated
// toward zero, computed without overflow.
qint64 share(qint64 part, qint64 running, qint64 whole)
{
    // `whole` must not be zero, which distribute ensures. With part 100 and whole 3, running 1, 2
    // and 3 give 203/6, 403/6 and 603/6, truncated to 33, 67 and 100.
    const __int128 value = (__int128(whole) + 2 * __int128(part) * running) / (2 * __int128(whole));
    // The range is checked while the value is still 128 bits wide, since narrowing first would
    // hide the overflow.
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        refuseOverflow();
    return qint64(value);
}

// One department's money by the way it was settled. `advance` is the remainder that a receipt's
// own payments did not cover, so total() gives back the full item amount.
struct DepartmentAmounts
{
    qint64 cash = 0;
    qint64 cashless = 0;
    qint64 advance = 0;

    qint64 total() const { return plus(plus(cash, cashless), advance); }
};

// Ordered by name, case-sensitive over UTF-16 code units.
using DepartmentMap = QMap<QString, DepartmentAmounts>;

// One receipt of the shift while the report is built.
struct ReportReceipt
{
    bool isReturn = false;
    // For a return this describes the receipt being returned, not the return itself.
    bool isAdvance = false;
    // Both payment sums stay 0 when the receipt has no payment rows.
    qint64 cash = 0;
    qint64 cashless = 0;
    // Name and item sum per department. A name may occur twice, since rows are grouped by
    // department id; distribute adds such entries together.
    QList<std::pair<QString, qint64>> departments;

    // Splits the receipt's department amounts into cash, cashless and the
    // part its own payments did not cover, adding them to `map`.
    void distribute(DepartmentMap &map) const;
};

// Works on running sums: each department gets the rounded share up to and including it, less what
// was handed out before, so rounding errors do not pile up. Cash of 100 over three departments of
// 100 each has whole 300 and running shares 33, 67 and 100. The departments get 33, 34 and 33 in
// cash, and 67, 66 and 67 as advance.
void ReportReceipt::distribute(DepartmentMap &map) const
{
    qint64 items = 0;
    for (const auto &department : departments)
        items = plus(items, department.second);
    const qint64 paid = plus(cash, cashless);
    // Taking the larger sum scales payments down when they exceed the items. Items of 100 paid
    // with 60 cash and 60 cashless give whole 120, so 50 and 50 are shared out and no advance is
    // left.
    const qint64 whole = std::max(items, paid);
    // Leaves the map untouched for an empty receipt and keeps zero from becoming the divisor in
    // share.
    if (whole <= 0)
        return;
    qint64 running = 0;
    qint64 cashBefore = 0;
    qint64 cashlessBefore = 0;
    for (const auto &[name, amount] : departments) {
        running = plus(running, amount);
        const qint64 cashUpTo = share(cash, running, whole);
        const qint64 cashlessUpTo = share(cashless, running, whole);
        const qint64 cashShare = minus(cashUpTo, cashBefore);
        const qint64 cashlessShare = minus(cashlessUpTo, cashlessBefore);
        // Creates a zero entry the first time a department name turns up.
        DepartmentAmounts &entry = map[name];
        entry.cash = plus(entry.cash, cashShare);
        entry.cashless = plus(entry.cashless, cashlessShare);
        // The remainder goes here, so the three parts add up to `amount` whatever the rounding
        // did.
        entry.advance = plus(entry.advance, minus(minus(amount, cashShare), cashlessShare));
        cashBefore = cashUpTo;
        cashlessBefore = cashlessUpTo;
    }
}

// What the fold of the receipts and the shift's transactions adds up.
struct Totals
{
    // This and the next two count receipts; the other numbers are money.
    qint64 sales = 0;
    qint64 returns = 0;
    qint64 advances = 0;
    // Money taken in by sales and advances alike; the advance part is also kept separately in
    // advanceCash and advanceCashless.
    qint64 incomeCash = 0;
    qint64 incomeCashless = 0;
    qint64 refundCash = 0;
    qint64 refundCashless = 0;
    qint64 advanceCash = 0;
    qint64 advanceCashless = 0;
    qint64 returnedAdvance = 0;
    qint64 replenishment = 0;
    qint64 withdrawal = 0;
    // Set by readShift, not by the fold.
    qint64 opening = 0;
    // Receipts for advances, and returns of them, never reach the two department maps.
    DepartmentMap salesMap;
    DepartmentMap returnsMap;

    void fold(const ReportReceipt &receipt);
    DepartmentMap netto() const;
};

// Expects a receipt with payments and departments already filled in, and must see each receipt
// once, as it only adds.
void Totals::fold(const ReportReceipt &receipt)
{
    if (receipt.isReturn) {
        returns = plus(returns, 1);
        refundCash = plus(refundCash, receipt.cash);
        refundCashless = plus(refundCashless, receipt.cashless);
        // A returned advance was never distributed to departments as a sale, so its return must
        // not lower their figures either.
        if (receipt.isAdvance)
            returnedAdvance = plus(returnedAdvance, plus(receipt.cash, receipt.cashless));
        else
            receipt.distribute(returnsMap);
        return;
    }
    // An advance is income when it is paid, hence before the branch. It is not shared among
    // departments: the sale that uses it carries that amount as its uncovered part, and
    // distributing both would count it twice.
    incomeCash = plus(incomeCash, receipt.cash);
    incomeCashless = plus(incomeCashless, receipt.cashless);
    if (receipt.isAdvance) {
        advances = plus(advances, 1);
        advanceCash = plus(advanceCash, receipt.cash);
        advanceCashless = plus(advanceCashless, receipt.cashless);
    } else {
        sales = plus(sales, 1);
        receipt.distribute(salesMap);
    }
}

DepartmentMap Totals::netto() const
{
    DepartmentMap netto = salesMap;
    for (auto it = returnsMap.cbegin(); it != returnsMap.cend(); ++it) {
        // A department that only has returns starts from zero here and ends up negative: a return
        // of 300 in cash gives -300.
        DepartmentAmounts &entry = netto[it.key()];
        entry.cash = minus(entry.cash, it->cash);
        entry.cashless = minus(entry.cashless, it->cashless);
        entry.advance = minus(entry.advance, it->advance);
    }
    return netto;
}

QJsonObject departmentAmountsJson(const DepartmentAmounts &amounts)
{
    return {{QStringLiteral("cash"), amounts.cash},
            {QStringLiteral("cashless"), amounts.cashless},
            {QStringLiteral("advance"), amounts.advance},
            {QStringLiteral("total"), amounts.total()}};
}

// Rows follow the map's name order. The total is added up per column, so an empty map still yields
// a total object of zeros.
QJsonObject departmentBreakdownJson(const DepartmentMap &map)
{
    QJsonArray rows;
    DepartmentAmounts total;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QJsonObject row = departmentAmountsJson(*it);
        row.insert(QStringLiteral("name"), it.key());
        rows.append(row);
        total.cash = plus(total.cash, it->cash);
        total.cashless = plus(total.cashless, it->cashless);
        total.advance = plus(total.advance, it->advance);
    }
    return {{QStringLiteral("rows"), rows}, {QStringLiteral("total"), departmentAmountsJson(total)}};
}

QJsonObject incomeJson(qint64 income, qint64 refund)
{
    return {{QStringLiteral("income"), income},
            {QStringLiteral("refund"), refund},
            {QStringLiteral("total"), minus(income, refund)}};
}

// Blocks until the statement is done and rethrows its failure from result(). Because of the wait,
// callbacks may capture `this` and local variables by reference. They have to return a value,
// which is why those that only fill members return true.
template <typename Read>
auto rows(const BoundSql &statement, Read read)
{
    return AsyncSQLQuery::read(statement.sql, statement.binds, std::move(read)).result();
}

// The run of one report, on one pool thread; each statement is waited for
// before the next one is built.
class ReportRun
{
public:
    explicit ReportRun(const QString &uuid) : m_uuid(uuid) {}

    QJsonObject build();

private:
    // Number and opening time into `result`, the opening amount into the
    // totals; false when no shift has the uuid.
    bool readShift(QJsonObject &result);
    void readReceipts();
    void readPayments();
    void readDepartments();
    void readTransactions();
    QJsonObject result(QJsonObject head) const;

    QString m_uuid;
    // Shared by the three receipt statements, so that they select the same receipts; build sets it
    // before the first of them.
    BoundSql m_filter;
    // Keyed by receipt uuid; readReceipts alone adds entries.
    QHash<QString, ReportReceipt> m_receipts;
    // A set, so an order with an advance and a final receipt counts once.
    QSet<QString> m_orders;
    Totals m_totals;
};

QJsonObject ReportRun::build()
{
    QJsonObject head;
    if (!readShift(head))
        return {};
    // The conditions name the table `receipt` in full, so a statement that uses them must not give
    // that table an alias.
    m_filter = fillSql(QStringLiteral("receipt.shift_uuid = '%1' AND receipt.is_paid = 1 AND receipt.deleted_at IS NULL"),
                       {m_uuid});
    readReceipts();
    readPayments();
    readDepartments();
    readTransactions();
    // Folding waits for all the reads, because splitting a receipt needs its payments and
    // departments together. The hash has no fixed order, which does not matter for sums.
    for (const ReportReceipt &receipt : std::as_const(m_receipts))
        m_totals.fold(receipt);
    return result(head);
}

bool ReportRun::readShift(QJsonObject &head)
{
    const auto shift = rows(
        fillSql(QStringLiteral("SELECT number, created_at, created_amount FROM shift WHERE uuid = '%1'"), {m_uuid}),
        [](QSqlQuery &query) {
            // The optional tells a missing shift from one whose values are all zero.
            std::optional<std::pair<QJsonObject, qint64>> row;
            if (query.next())
                row.emplace(QJsonObject{{QStringLiteral("number"), query.value(0).toInt()},
                                        {QStringLiteral("created_at"), query.value(1).toLongLong()}},
                            query.value(2).toLongLong());
            // At most one row is fetched, so the statement is closed explicitly instead of being
            // read to its end.
            query.finish();
            return row;
        });
    if (!shift)
        return false;
    head = shift->first;
    m_totals.opening = shift->second;
    return true;
}

void ReportRun::readReceipts()
{
    // A return is judged by the type of its origin, found through return_uuid; a receipt without
    // an origin is judged by its own type. Returning a "pre_payment" receipt thus sets both
    // is_return and is_advance.
    const auto statement = fillSql(
        QStringLiteral("SELECT receipt.uuid, receipt.order_uuid, receipt.type = '%2' AS is_return, "
                       "IFNULL(origin.type, receipt.type) IN ('%3', '%4') AS is_advance FROM receipt "
                       "LEFT JOIN receipt origin ON origin.uuid = receipt.return_uuid WHERE %1"),
        {SqlArg::clause(m_filter), "return", "advance", "pre_payment"});
    rows(statement, [this](QSqlQuery &query) {
        while (query.next()) {
            // The operator creates the entry, with payments at 0 and no departments until the
            // later reads.
            ReportReceipt &receipt = m_receipts[query.value(0).toString()];
            receipt.isReturn = query.value(2).toBool();
            receipt.isAdvance = query.value(3).toBool();
            const QString order = query.value(1).toString();
            if (!order.isEmpty())
                m_orders.insert(order);
        }
        return true;
    });
}

void ReportRun::readPayments()
{
    // A payment whose type is missing from payment_type fails the comparison with "cash" and lands
    // in cashless, so the two sums together cover every payment of the receipt.
    const auto statement = fillSql(
        QStringLiteral("SELECT receipt_payment.receipt_uuid, SUM(CASE WHEN payment_type.type = '%2' THEN "
                       "receipt_payment.amount ELSE 0 END) AS cash, SUM(CASE WHEN payment_type.type = '%2' THEN 0 "
                       "ELSE receipt_payment.amount END) AS cashless FROM receipt_payment JOIN receipt ON "
                       "receipt.uuid = receipt_payment.receipt_uuid LEFT JOIN payment_type ON payment_type.id = "
                       "receipt_payment.payment_type_id WHERE %1 AND receipt_payment.deleted_at IS NULL GROUP BY "
                       "receipt_payment.receipt_uuid"),
        {SqlArg::clause(m_filter), "cash"});
    rows(statement, [this](QSqlQuery &query) {
        while (query.next()) {
            // find, unlike the index operator, creates nothing. A receipt that became paid after
            // readReceipts ran would otherwise enter with default flags and count as a sale.
            const auto it = m_receipts.find(query.value(0).toString());
            if (it == m_receipts.end())
                continue;
            // Plain assignment is enough, since the grouping yields one row per receipt.
            it->cash = query.value(1).toLongLong();
            it->cashless = query.value(2).toLongLong();
        }
        return true;
    });
}

void ReportRun::readDepartments()
{
    // The LEFT JOINs keep items whose menu entry or department is gone; dropping them would make
    // the item sum too small and distort the split in distribute.
    const auto statement = fillSql(
        QStringLiteral("SELECT receipt_item.receipt_uuid, department.name, SUM(receipt_item.total) AS amount FROM "
                       "receipt_item JOIN receipt ON receipt.uuid = receipt_item.receipt_uuid LEFT JOIN menu ON "
                       "menu.id = receipt_item.menu_id LEFT JOIN department ON department.id = menu.department_id "
                       "WHERE %1 AND receipt_item.deleted_at IS NULL GROUP BY receipt_item.receipt_uuid, "
                       "menu.department_id"),
        {SqlArg::clause(m_filter)});
    const QString noDepartment = QCoreApplication::translate("ShiftReportLogic", "Без цеха");
    rows(statement, [this, &noDepartment](QSqlQuery &query) {
        while (query.next()) {
            const auto it = m_receipts.find(query.value(0).toString());
            if (it == m_receipts.end())
                continue;
            // A NULL name reads as empty, and such items are reported under the fallback label.
            const QString name = query.value(1).toString();
            it->departments.append({name.isEmpty() ? noDepartment : name, query.value(2).toLongLong()});
        }
        return true;
    });
}

void ReportRun::readTransactions()
{
    const auto statement =
        fillSql(QStringLiteral("SELECT type, SUM(amount) AS amount FROM shift_transaction WHERE shift_uuid = '%1' "
                               "AND deleted_at IS NULL GROUP BY type"),
                {m_uuid});
    rows(statement, [this](QSqlQuery &query) {
        while (query.next()) {
            const QString type = query.value(0).toString();
            const qint64 amount = query.value(1).toLongLong();
            // Two kinds of transaction take money out and one puts it in; other types are ignored.
            // Amounts are added with their stored sign, and the balance subtracts the withdrawals.
            if (type == QLatin1String("expense") || type == QLatin1String("cash-in-transit"))
                m_totals.withdrawal = plus(m_totals.withdrawal, amount);
            else if (type == QLatin1String("replenishment"))
                m_totals.replenishment = plus(m_totals.replenishment, amount);
        }
        return true;
    });
}

QJsonObject ReportRun::result(QJsonObject head) const
{
    const Totals &t = m_totals;
    const DepartmentMap netto = t.netto();
    // Revenue follows the goods, income the money. After an advance of 300 alone, income is 300
    // and revenue 0. A later sale of 1000 with 700 paid adds 700 to income and 1000 to revenue,
    // 300 of it as offset.
    qint64 revenue = 0;
    qint64 offset = 0;
    for (const DepartmentAmounts &amounts : netto) {
        revenue = plus(revenue, amounts.total());
        offset = plus(offset, amounts.advance);
    }
    const qint64 receiptsCount = plus(plus(t.sales, t.returns), t.advances);
    const qint64 income = plus(t.incomeCash, t.incomeCashless);
    const qint64 refund = plus(t.refundCash, t.refundCashless);
    // Only cash moves the drawer, cash advances included. Opening 1000, income 500, refund 100,
    // replenishment 200 and withdrawal 300 leave 1300.
    const qint64 balance =
        minus(plus(minus(plus(t.opening, t.incomeCash), t.refundCash), t.replenishment), t.withdrawal);
    head.insert(QStringLiteral("receipts"), QJsonObject{{QStringLiteral("sales"), t.sales},
                                                        {QStringLiteral("returns"), t.returns},
                                                        {QStringLiteral("advances"), t.advances},
                                                        {QStringLiteral("total"), receiptsCount}});
    head.insert(QStringLiteral("sales"), departmentBreakdownJson(t.salesMap));
    head.insert(QStringLiteral("returns"), departmentBreakdownJson(t.returnsMap));
    head.insert(QStringLiteral("netto"), departmentBreakdownJson(netto));
    head.insert(QStringLiteral("advances"), QJsonObject{{QStringLiteral("cash"), t.advanceCash},
                                                        {QStringLiteral("cashless"), t.advanceCashless},
                                                        {QStringLiteral("returned"), t.returnedAdvance},
                                                        {QStringLiteral("offset"), offset}});
    head.insert(QStringLiteral("income"),
                QJsonObject{{QStringLiteral("cash"), incomeJson(t.incomeCash, t.refundCash)},
                            {QStringLiteral("cashless"), incomeJson(t.incomeCashless, t.refundCashless)},
                            {QStringLiteral("total"), incomeJson(income, refund)}});
    head.insert(QStringLiteral("cash_flow"), QJsonObject{{QStringLiteral("opening"), t.opening},
                                                         {QStringLiteral("income"), t.incomeCash},
                                                         {QStringLiteral("refund"), t.refundCash},
                                                         {QStringLiteral("replenishment"), t.replenishment},
                                                         {QStringLiteral("withdrawal"), t.withdrawal},
                                                         {QStringLiteral("balance"), balance}});
    head.insert(QStringLiteral("revenue"), revenue);
    head.insert(QStringLiteral("income_total"), minus(income, refund));
    head.insert(QStringLiteral("receipts_count"), receiptsCount);
    // May be lower than the receipt count, as one order can have several receipts and receipts
    // without an order are left out.
    head.insert(QStringLiteral("orders_count"), qint64(m_orders.size()));
    head.insert(QStringLiteral("replenishment"), t.replenishment);
    head.insert(QStringLiteral("withdrawal"), t.withdrawal);
    return head;
}

} // namespace

QFuture<QJsonObject> ShiftReportLogic::report() const
{
    // The lambda takes its own copy of the uuid instead of `this`, and the ReportRun lives
    // entirely on the pool thread, so runs share no state.
    return QtConcurrent::run(QThreadPool::globalInstance(), [uuid = m_uuid] { return ReportRun(uuid).build(); });
}
