#include "moneypoint.h"

#include <QJsonArray>
#include <QTest>

// The receipt discount is one rule of the order. Expected amounts come from
// the catalogue prices (positions 7 and 8 cost 1000, of le-1 and le-2) and the
// typed values sent.
class TestReceiptRule : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MoneyPoint> m_point;

    int lineInt(const QString &column, const QString &line)
    {
        return m_point->scalar(QStringLiteral("SELECT IFNULL(%1, 0) FROM receipt_item WHERE uuid = ?").arg(column), {line})
            .toInt();
    }
    int receiptInt(const QString &column, const QString &legalEntity)
    {
        return m_point
            ->scalar(QStringLiteral("SELECT IFNULL(%1, 0) FROM receipt WHERE legal_entity_uuid = ?").arg(column),
                     {legalEntity})
            .toInt();
    }
    int orderInt(const QString &column)
    {
        return m_point->scalar(QStringLiteral("SELECT IFNULL(%1, 0) FROM `order` WHERE uuid = 'o-1'").arg(column))
            .toInt();
    }
    QString addLine(int menuId)
    {
        const FlowBench::Outcome outcome = m_point->run("create_receipt_item", {{"id", menuId}, {"qty", 1}});
        if (!outcome.ok)
            qWarning("create_receipt_item refused: %s %s", qPrintable(outcome.message), qPrintable(outcome.description));
        return m_point->lastLine();
    }
    void ok(const QString &flow, const QJsonObject &args)
    {
        const FlowBench::Outcome outcome = m_point->run(flow, args);
        QVERIFY2(outcome.ok, qPrintable(flow + ": " + outcome.message + " " + outcome.description));
    }

private Q_SLOTS:
    void init() { m_point = std::make_unique<MoneyPoint>(); }
    void cleanup() { m_point.reset(); }

    // 15 % on two receipts; the le-1 line removed (its receipt removed with
    // it, holding no share); the discount undone; a new le-1 line: the
    // revived receipt brings back nothing of the undone rule.
    void revivedReceiptTakesTheOrdersRule()
    {
        const QString first = addLine(7);
        const QString second = addLine(8);
        ok("change_free_discount_receipt", {{"type", "percent"}, {"value", 15}});
        QCOMPARE(lineInt("total", first), 850);
        QCOMPARE(lineInt("total", second), 850);
        ok("down_receipt_item_qty", {{"uuids_array", QJsonArray{first}}, {"qty", 0}, {"reason_uuid", "why"}});
        QVERIFY(receiptInt("deleted_at", "le-1") != 0);
        QCOMPARE(receiptInt("discount_amount", "le-1"), 0);
        QCOMPARE(receiptInt("discount_base_percent", "le-1"), 0);
        QCOMPARE(receiptInt("discount_base_sum", "le-1"), 0);
        ok("undo_discount_receipt", {});
        QCOMPARE(lineInt("total", second), 1000);
        const QString third = addLine(7);
        QCOMPARE(receiptInt("deleted_at", "le-1"), 0);
        QCOMPARE(lineInt("total", third), 1000);
        QCOMPARE(lineInt("discount_receipt", third), 0);
        QCOMPARE(lineInt("total", second), 1000);
        QCOMPARE(receiptInt("discount_base_percent", "le-1"), 0);
        QCOMPARE(receiptInt("discount_amount", "le-1"), 0);
        QCOMPARE(orderInt("discount_base_percent"), 0);
    }

    // A receipt made while the rule stands takes it: 10 % set on one line,
    // a line of another legal entity added, both hold 100 off.
    void createdReceiptTakesTheOrdersRule()
    {
        const QString first = addLine(7);
        ok("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}});
        const QString second = addLine(8);
        QCOMPARE(lineInt("total", first), 900);
        QCOMPARE(lineInt("total", second), 900);
        QCOMPARE(receiptInt("discount_base_percent", "le-2"), 1000);
        QCOMPARE(receiptInt("discount_amount", "le-2"), 100);
    }

    // A rule set while the lines can take nothing is kept: every line fully
    // discounted, 10 % answered "ok" and kept on the order; the item discount
    // lowered to 100 leaves a room of 900, of which the rule takes 90.
    void ruleKeptUntilLinesCanTakeIt()
    {
        const QString line = addLine(7);
        ok("change_free_discount_receipt_item", {{"type", "sum"}, {"value", 1000}, {"uuids_array", QJsonArray{line}}});
        QCOMPARE(lineInt("total", line), 0);
        ok("change_free_discount_receipt", {{"type", "percent"}, {"value", 10}});
        QCOMPARE(orderInt("discount_base_percent"), 1000);
        QCOMPARE(lineInt("total", line), 0);
        ok("change_free_discount_receipt_item", {{"type", "sum"}, {"value", 100}, {"uuids_array", QJsonArray{line}}});
        QCOMPARE(lineInt("discount_amount", line), 100);
        QCOMPARE(lineInt("discount_receipt", line), 90);
        QCOMPARE(lineInt("total", line), 810);
    }

    // Undo removes the rule whatever each receipt's share: a sum of 1 over
    // two receipts gives one of them nothing, and is undone all the same,
    // every amount back to what it was before the rule.
    void undoRunsWhateverTheShares()
    {
        const QString first = addLine(7);
        const QString second = addLine(8);
        ok("change_free_discount_receipt", {{"type", "sum"}, {"value", 1}});
        QCOMPARE(lineInt("discount_receipt", first) + lineInt("discount_receipt", second), 1);
        ok("undo_discount_receipt", {});
        QCOMPARE(lineInt("total", first), 1000);
        QCOMPARE(lineInt("total", second), 1000);
        QCOMPARE(lineInt("discount_receipt", first) + lineInt("discount_receipt", second), 0);
        QCOMPARE(receiptInt("discount_amount", "le-1") + receiptInt("discount_amount", "le-2"), 0);
        QCOMPARE(orderInt("discount_base_sum"), 0);
        // Nothing left to undo.
        const FlowBench::Outcome again = m_point->run("undo_discount_receipt", {});
        QVERIFY(!again.ok);
        QCOMPARE(again.description, QStringLiteral("Скидка отсутствует"));
    }

    // A catalogue discount on the receipts is the order's rule too: a line
    // added later takes its 10 %, and its undo restores every amount.
    void catalogueRuleReachesNewLines()
    {
        const QString first = addLine(7);
        ok("change_discount_receipt", {{"id", 6}});
        QCOMPARE(lineInt("total", first), 900);
        const QString second = addLine(8);
        QCOMPARE(lineInt("total", second), 900);
        ok("undo_discount_receipt", {});
        QCOMPARE(lineInt("total", first), 1000);
        QCOMPARE(lineInt("total", second), 1000);
    }
};

QTEST_MAIN(TestReceiptRule)
#include "tst_receiptrule.moc"
