/*
 * Checks what changing the comment of receipt lines leaves behind: the column in receipt_item, the
 * journal rows of each line and the announced table sets. init() builds a fresh bench, seeds it,
 * selects order o-1 and clears what the bench has seen, so later counts belong to the request
 * under test. comment() sends one request and commentOf() reads the row back, which keeps the
 * answer and the stored state as separate checks. Refusals are checked from both sides: the texts
 * of the answer and the absence of a write.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "flowrecords.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

using namespace FlowRecords;

// "change_receipt_item_comment" on a real database through the dispatcher:
// order o-1 (selected, open shift) with i-1, i-2 and the deleted i-3; order
// o-2 with i-9.
class TestReceiptItemCommentFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // An Undefined value leaves the "uuids_array" key out of the request, while an empty array or
    // a plain string is sent as it is. The rows "missing" and "empty" of refusals_data() therefore
    // reach the flow as two different requests.
    FlowBench::Outcome comment(const QJsonValue &uuids, const QString &text = QStringLiteral("без лука"))
    {
        QJsonObject args{{"comment", text}};
        if (!uuids.isUndefined())
            args.insert("uuids_array", uuids);
        return m_bench->dispatch("change_receipt_item_comment", args);
    }
    // toString() turns SQL NULL and an empty text alike into "", so a comparison with "" accepts
    // either.
    QString commentOf(const QString &uuid)
    {
        return m_bench->scalar("SELECT comment FROM receipt_item WHERE uuid = ?", {uuid}).toString();
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->openShift();
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->store(QList<Receipt>{receipt("r-1", "o-1"), receipt("r-2", "o-2")});
        ReceiptItem deleted = item("i-3", "r-1");
        deleted.deleted_at = Past;
        m_bench->store(QList<ReceiptItem>{item("i-1", "r-1"), item("i-2", "r-1"), deleted, item("i-9", "r-2")});
        // The request carries no order; a line counts as foreign relative to this selection, which
        // is what makes i-9 of o-2 refusable.
        m_bench->env().selectedOrder.set(order("o-1"));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // Every named line of the order gets the comment, each written and
    // journalled once, announced after the commit; a duplicate changes nothing
    // else. A request naming an unknown uuid (quotes included) or a removed
    // line is refused whole, nothing written.
    void commentsNamedLines()
    {
        // Each array pairs the valid i-1 with one bad uuid, so a partly applied request would show
        // up as a journal row for i-1.
        for (const QJsonArray &named : {QJsonArray{"i-1", "nope' OR '1'='1"}, QJsonArray{"i-1", "i-3"}}) {
            const FlowBench::Outcome refused = comment(named);
            QVERIFY(!refused.ok);
            QCOMPARE(refused.message, "Не найдены позиции");
            QCOMPARE(m_bench->journalCount(), 0);
        }
        // Reviving i-3 makes the uuid that was refused a moment ago acceptable, so deleted_at
        // alone accounts for the different answer.
        m_bench->exec("UPDATE receipt_item SET deleted_at = NULL WHERE uuid = 'i-3'");
        m_bench->clearSeen();
        // Three entries name two lines, hence two journal rows in all and a single one for i-1.
        const FlowBench::Outcome outcome = comment(QJsonArray{"i-1", "i-3", "i-1"});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(commentOf("i-1"), "без лука");
        QCOMPARE(commentOf("i-3"), "без лука");
        QCOMPARE(commentOf("i-2"), "");
        QCOMPARE(m_bench->journal("i-1").size(), 1);
        QCOMPARE(m_bench->journal("i-1").first().body.value("comment").toString(), "без лука");
        QCOMPARE(m_bench->journal("i-3").size(), 1);
        QCOMPARE(m_bench->journalCount(), 2);
        // The list holds one set: the batch is announced once, not once per line.
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>{{"receipt_item"}});

        // The same comment again is still written: this flow compares nothing.
        QVERIFY(comment(QJsonArray{"i-1"}).ok);
        QCOMPARE(m_bench->journal("i-1").size(), 2);
        // An empty comment clears it.
        QVERIFY(comment(QJsonArray{"i-1"}, QString()).ok);
        QCOMPARE(commentOf("i-1"), "");
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonValue>("uuids");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true << "Не найдены позиции" << "";
        QTest::newRow("empty") << QJsonValue(QJsonArray()) << true << "Не найдены позиции" << "";
        QTest::newRow("not an array") << QJsonValue("i-1") << true << "Неверные данные" << "uuids_array";
        QTest::newRow("another order") << QJsonValue(QJsonArray{"i-1", "i-9"}) << true << "Невозможно изменить заказ!"
                                       << "Позиция другого заказа";
        // The same empty array with an open shift answers "Не найдены позиции", so this row also
        // pins the order of the checks: the shift comes before the lines.
        QTest::newRow("shift closed") << QJsonValue(QJsonArray()) << false << "Невозможно изменить заказ!"
                                      << "Смена закрыта";
    }
    void refusals()
    {
        QFETCH(QJsonValue, uuids);
        QFETCH(bool, shiftOpen);
        QFETCH(QString, message);
        QFETCH(QString, description);
        // The seen events are cleared again after closing the shift, so that the closing itself is
        // not taken for a result of the request.
        if (!shiftOpen) {
            m_bench->closeShift(1);
            m_bench->clearSeen();
        }
        const FlowBench::Outcome outcome = comment(uuids);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->inserted.isEmpty());
        QVERIFY(m_bench->tablesChanged.isEmpty());
        // In "another order" i-1 is a valid line named next to the foreign one, so its empty
        // comment shows that the request was not applied in part.
        QCOMPARE(commentOf("i-1"), "");
    }
};

KV_TEST_GUILESS_MAIN(TestReceiptItemCommentFlow)
#include "tst_receiptitemcommentflow.moc"
