/*
 * Checks the flow that moves a delivery order one status forward, or closes it when a cancel is
 * asked for. Each test starts with order o-1 stored as "created", runs the flow through step() and
 * reads the result back from the table with status(). Journal rows and announcements are compared
 * as well, because a step that succeeds must produce them and a refused one must not.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "flowrecords.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestChangeDeliveryOrderStatusFlow : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    FlowBench::Outcome step(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("change_delivery_order_status_flow"), args);
    }
    QString status(const QString &uuid = QStringLiteral("o-1"))
    {
        // ORDER is an SQL keyword, so the table name has to stay quoted.
        return m_bench->scalar(QStringLiteral("SELECT status FROM `order` WHERE uuid = ?"), {uuid}).toString();
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        // Storing the order this way adds no journal row, so the journal counts in the tests start
        // from zero.
        m_bench->store(FlowRecords::order(QStringLiteral("o-1"), QStringLiteral("created")));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // One run is one step; after "given" a run only refreshes the time. Each
    // run journals the order after the commit and announces "order".
    void walksTheSequence()
    {
        // The stored order is "created", so the first run gives "production" and the fifth
        // "given". The sixth finds nothing further and keeps "given".
        const QStringList expected{"production", "preparation", "produced", "to_client", "given", "given"};
        for (const QString &next : expected) {
            const FlowBench::Outcome outcome = step({{"order_uuid", "o-1"}});
            QVERIFY(outcome.ok);
            QVERIFY(outcome.values.isEmpty());
            QCOMPARE(status(), next);
        }
        const QList<Sync> rows = m_bench->journal("o-1");
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0).body.value("status").toString(), "production");
        // An order travels whole: the last step journals the status it kept.
        QCOMPARE(rows.at(5).body.value("status").toString(), "given");
        // The sixth run does not change the status, so the newer time is what shows that it still
        // wrote the order.
        QVERIFY(rows.at(5).body.value("updated_at").toInteger() > FlowRecords::Past);
        QCOMPARE(m_bench->inserted.size(), 6);
        QCOMPARE(m_bench->tablesChanged.size(), 6);
        QCOMPARE(m_bench->tablesChanged.first(), QSet<QString>({"order"}));
    }

    // A cancel leads to "closed" even from "given" or from "closed" itself. Without a cancel, a
    // status outside the sequence is left as it is: "Created" is not taken for "created", yet the
    // run succeeds and is journalled.
    void cancelAndOddValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("cancel");
        QTest::addColumn<QString>("result");
        QTest::newRow("cancel created") << "created" << QByteArray("true") << "closed";
        QTest::newRow("cancel given") << "given" << QByteArray("true") << "closed";
        QTest::newRow("cancel closed") << "closed" << QByteArray("true") << "closed";
        QTest::newRow("other case") << "Created" << QByteArray("false") << "Created";
        QTest::newRow("empty status") << "" << QByteArray("false") << "";
    }
    // "cancel_order" is a boolean: text or a number is refused whole.
    void cancelThatIsNoBoolean()
    {
        // An explicit null is refused too, whereas leaving the key out is accepted, as
        // walksTheSequence() does.
        for (const QJsonValue &cancel : {QJsonValue("true"), QJsonValue(1), QJsonValue(QJsonValue::Null)}) {
            const FlowBench::Outcome outcome = step({{"order_uuid", "o-1"}, {"cancel_order", cancel}});
            QCOMPARE(outcome.message, "Неверные данные");
            QCOMPARE(outcome.description, "cancel_order");
        }
        // Had any of the three runs been taken as a plain step, the order would now be in
        // "production".
        QCOMPARE(status(), "created");
        QCOMPARE(m_bench->journalCount(), 0);
    }
    void cancelAndOddValues()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, cancel);
        QFETCH(QString, result);
        m_bench->store(FlowRecords::order("o-2", stored));
        // The test data holds JSON text, and the array gives the parser a container to read:
        // "true" becomes [true], whose first element is a real boolean and not a string.
        const QJsonValue cancelValue = QJsonDocument::fromJson("[" + cancel + "]").array().first();
        QVERIFY(step({{"order_uuid", "o-2"}, {"cancel_order", cancelValue}}).ok);
        QCOMPARE(status("o-2"), result);
        const QList<Sync> rows = m_bench->journal("o-2");
        QCOMPARE(rows.size(), 1);
        // The order travels whole, with the status it holds.
        QCOMPARE(rows.first().body.value("status").toString(), result);
    }

    // Without "order_uuid" the selected order moves on.
    void fallsBackToTheSelectedOrder()
    {
        // The selected order supplies the uuid, while the check reads the stored row, so the step
        // has to reach the table.
        m_bench->env().selectedOrder.set(FlowRecords::order("o-1"));
        QVERIFY(step({}).ok);
        QCOMPARE(status(), "production");
    }

    // An order that does not exist (named, or none selected) is refused and
    // nothing is stored: no order without uuid, no journal row.
    void missingOrderWritesNothing_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        // A uuid that matches no order and a missing selection are told apart by their texts, so
        // the screen can say which of the two happened.
        QTest::newRow("unknown uuid") << QJsonObject{{"order_uuid", "nope"}} << "Заказ не найден!" << QString();
        QTest::newRow("nothing selected") << QJsonObject{} << "Невозможно изменить заказ" << "Заказ не выбран";
    }
    void missingOrderWritesNothing()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, message);
        QFETCH(QString, description);
        LogCapture log;
        const FlowBench::Outcome outcome = step(args);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.description, description);
        // The single row is o-1 from init().
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 1);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order` WHERE uuid = ''").toInt(), 0);
        QCOMPARE(m_bench->journalCount(), 0);
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QVERIFY(m_bench->inserted.isEmpty());
        // The search text leaves out the status, so the count of one also rules out a success line
        // next to the error.
        const auto lines = log.matching("[FLOW][CHANGEDELIVERYORDERSTATUS]");
        QCOMPARE(lines.size(), 1);
        // Both values go into one arg() call, which fills the places in a single pass; a percent
        // sign inside the message would not be taken for a place of its own.
        QCOMPARE(lines.first().message, QStringLiteral(R"([FLOW][CHANGEDELIVERYORDERSTATUS] status=error msg="%1" desc="%2")")
                                            .arg(message, description));
        QCOMPARE(lines.first().level, int(LogWarning));
        QCOMPARE(lines.first().function, "ChangeDeliveryOrderStatusFlow::run::<lambda_1>::operator ()");
    }
};

KV_TEST_GUILESS_MAIN(TestChangeDeliveryOrderStatusFlow)
#include "tst_changedeliveryorderstatusflow.moc"
