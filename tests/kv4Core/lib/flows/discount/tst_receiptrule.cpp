#include "moneypoint.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
    // The order as the last journal row sends it to the back office and the peers.
    QJsonObject journalledOrder()
    {
        const QString body =
            m_point->scalar("SELECT body FROM sync WHERE name = 'order' AND entity_uuid = 'o-1' ORDER BY id DESC LIMIT 1")
                .toString();
        return QJsonDocument::fromJson(body.toUtf8()).object();
    }
    int typedSum()
    {
        return orderInt("discount_typed_sum");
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

    // Lines of 2000 and a reward of the promotion (total 2100): a receipt rule,
    // a percent or a fixed sum, passes the reward over, which keeps its one
    // unit; the 2000 take the whole rule, and its undo gives every line back
    // what it had.
    void rewardKeepsItsUnit_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::newRow("10 %") << QJsonObject{{"type", "percent"}, {"value", 10}};
        QTest::newRow("fixed 200") << QJsonObject{{"type", "sum"}, {"value", 200}};
    }
    void rewardKeepsItsUnit()
    {
        QFETCH(QJsonObject, rule);
        const QString first = addLine(7);
        const QString second = addLine(7);
        ok("create_receipt_item", {{"id", 7}, {"qty", 1}, {"have_reward", true}, {"discount_id", 5}});
        const QString reward = m_point->lastLine();
        QCOMPARE(lineInt("total", reward), 100);
        QCOMPARE(lineInt("discount_amount", reward), 900);
        ok("change_free_discount_receipt", rule);
        QCOMPARE(lineInt("total", first), 900);
        QCOMPARE(lineInt("total", second), 900);
        QCOMPARE(lineInt("total", reward), 100);
        QCOMPARE(lineInt("discount_receipt", reward), 0);
        QCOMPARE(receiptInt("discount_amount", "le-1"), 200);
        // A line added under the rule leaves the reward as it is.
        const QString third = addLine(8);
        QCOMPARE(lineInt("total", reward), 100);
        QCOMPARE(lineInt("discount_receipt", first) + lineInt("discount_receipt", second)
                     + lineInt("discount_receipt", third),
                 rule.value("type") == "percent" ? 300 : 200);
        ok("undo_discount_receipt", {});
        for (const QString &line : {first, second, third})
            QCOMPARE(lineInt("total", line), 1000);
        QCOMPARE(lineInt("total", reward), 100);
        QCOMPARE(lineInt("discount_amount", reward), 900);
    }

    // A line whose receipt is removed while the line stays (a peer's partial
    // journal can leave this) takes nothing of the order's rule: a sum of
    // 1000 over a live and a removed receipt goes to the live one whole.
    void lineOfRemovedReceiptTakesNoShare()
    {
        const QString live = addLine(7);
        const QString orphan = addLine(8);
        m_point->bench().exec("UPDATE receipt SET deleted_at = 1700000000 WHERE legal_entity_uuid = 'le-2'");
        ok("change_free_discount_receipt", {{"type", "sum"}, {"value", 1000}});
        QCOMPARE(lineInt("discount_receipt", live), 1000);
        QCOMPARE(lineInt("total", live), 0);
        QCOMPARE(lineInt("discount_receipt", orphan), 0);
        QCOMPARE(lineInt("total", orphan), 1000);
        QCOMPARE(receiptInt("discount_amount", "le-1"), 1000);
        QCOMPARE(orderInt("discount_base_sum"), 1000);
    }

    // A typed sum beyond what the lines can take: the receipts and the order
    // send what the receipts took (64000 of 100000), as the back office reads
    // it, and the order's row carries the typed 100000 to the peers; it
    // reaches lines added later. A row from a peer brings its own typed sum,
    // which is the rule from then on; a row that holds more taken than typed
    // (written where the typed sum is unknown) makes its taken sum the rule.
    void typedSumKeptApartFromWhatReceiptsTook()
    {
        ok("create_receipt_item", {{"id", 7}, {"qty", 64}});
        const QString big = m_point->lastLine();
        ok("change_free_discount_receipt", {{"type", "sum"}, {"value", 100000}});
        QCOMPARE(lineInt("total", big), 0);
        QCOMPARE(receiptInt("discount_amount", "le-1"), 64000);
        QCOMPARE(receiptInt("discount_base_sum", "le-1"), 64000);
        QCOMPARE(orderInt("discount_base_sum"), 64000);
        QCOMPARE(journalledOrder().value("discount_base_sum").toInt(), 64000);
        QCOMPARE(typedSum(), 100000);
        const QString added = addLine(8);
        QCOMPARE(lineInt("total", added), 0);
        QCOMPARE(orderInt("discount_base_sum"), 65000);
        QCOMPARE(journalledOrder().value("discount_base_sum").toInt(), 65000);
        QCOMPARE(typedSum(), 100000);
        QCOMPARE(journalledOrder().value("discount_typed_sum").toInt(), 100000);

        m_point->bench().exec("UPDATE `order` SET discount_base_sum = 32500, discount_typed_sum = 32500 "
                              "WHERE uuid = 'o-1'");
        const QString after = addLine(8);
        QCOMPARE(lineInt("discount_receipt", big) + lineInt("discount_receipt", added)
                     + lineInt("discount_receipt", after),
                 32500);
        QCOMPARE(orderInt("discount_base_sum"), 32500);
        QCOMPARE(typedSum(), 32500);

        m_point->bench().exec("UPDATE `order` SET discount_base_sum = 40000 WHERE uuid = 'o-1'");
        const QString last = addLine(8);
        QCOMPARE(lineInt("discount_receipt", big) + lineInt("discount_receipt", added)
                     + lineInt("discount_receipt", after) + lineInt("discount_receipt", last),
                 40000);
        QCOMPARE(orderInt("discount_base_sum"), 40000);
        QCOMPARE(typedSum(), 40000);

        ok("undo_discount_receipt", {});
        QCOMPARE(typedSum(), 0);
        QCOMPARE(orderInt("discount_base_sum"), 0);
        QCOMPARE(lineInt("total", big), 64000);
    }

    // A typed sum that no line can take yet still stands: it can be undone,
    // and the client's discount replaces it.
    void typedSumOverNothingStands()
    {
        const QString line = addLine(7);
        ok("change_free_discount_receipt_item", {{"type", "percent"}, {"value", 100}, {"uuids_array", QJsonArray{line}}});
        ok("change_free_discount_receipt", {{"type", "sum"}, {"value", 500}});
        QCOMPARE(orderInt("discount_base_sum"), 0);
        QCOMPARE(typedSum(), 500);
        ok("undo_discount_item", {{"uuids_array", QJsonArray{line}}});
        QCOMPARE(lineInt("discount_receipt", line), 500);
        QCOMPARE(orderInt("discount_base_sum"), 500);
        ok("change_parameters_order_flow", {{"order_uuid", "o-1"}, {"client_uuid", "c-1"}});
        QCOMPARE(typedSum(), 0);
        QCOMPARE(orderInt("discount_base_percent"), 1000);
        QCOMPARE(lineInt("discount_receipt", line), 100);
        ok("undo_discount_receipt", {});
        QCOMPARE(lineInt("total", line), 1000);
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

KV_TEST_MAIN(TestReceiptRule)
#include "tst_receiptrule.moc"
