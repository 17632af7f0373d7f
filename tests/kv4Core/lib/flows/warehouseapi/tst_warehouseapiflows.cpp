/*
 * Tests both flows end to end: a test dispatches one by name, then reads the `http_sync` rows back
 * with plain SQL and compares them with the calls it expects. The helpers wrap the two dispatches,
 * set the closing date in the environment, put rows into the queue in a chosen state and load the
 * queue in id order. A new bench with user 42 serves each test function and data row, so queue
 * counts start at zero. Refusals and database errors are read from the outcome and from a log
 * capture that is started before the dispatch.
 */
#include "appcore/appenv.h"
#include "flowbench.h"
#include "logcapture.h"
#include "services/env/commonconfig.h"
#include "testcaseregistry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// "save_warehouse_api_flow" and "remove_warehouse_api_flow" over a real point
// database: what each queues in `http_sync`, the closing-date checks, the
// drop of calls the back office never received, and failures reported.
class TestWarehouseApiFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    // The document travels nested under `args`, beside the table name, whereas remove() passes its
    // arguments flat, with `id`, `uuid` and `tableName` side by side.
    FlowBench::Outcome save(const QString &table, const QJsonObject &document)
    {
        return m_bench->dispatch(QStringLiteral("save_warehouse_api_flow"),
                                 {{"tableName", table}, {"args", document}});
    }
    FlowBench::Outcome remove(const QJsonObject &args)
    {
        return m_bench->dispatch(QStringLiteral("remove_warehouse_api_flow"), args);
    }
    // Replaces the whole common config with one holding just this key, so it has to run before the
    // dispatch that should see the date.
    void setClosingDate(const QString &date)
    {
        m_bench->env().commonConfig.set(CommonConfig(QJsonObject{{"date_closing_financial_transactions", date}}));
    }
    // Every queued call, oldest first.
    QList<Sync> queued()
    {
        QList<Sync> rows;
        // Id order is insertion order here, and the tests depend on it when they address rows by
        // index or compare lists of uuids.
        const QVariantList ids = m_bench->column("SELECT id FROM http_sync ORDER BY id");
        for (const QVariant &id : ids) {
            Sync row;
            row.id = id.toLongLong();
            row.uuid = m_bench->scalar("SELECT uuid FROM http_sync WHERE id = ?", {id}).toString();
            row.entity_uuid = m_bench->scalar("SELECT entity_uuid FROM http_sync WHERE id = ?", {id}).toString();
            row.name = m_bench->scalar("SELECT name FROM http_sync WHERE id = ?", {id}).toString();
            row.body = QJsonDocument::fromJson(
                           m_bench->scalar("SELECT body FROM http_sync WHERE id = ?", {id}).toString().toUtf8())
                           .object();
            // Read as a bool, states 1 and 3 both become true, so tests that mix sent and held
            // calls tell the rows apart by uuid instead.
            row.is_sync = m_bench->scalar("SELECT is_sync FROM http_sync WHERE id = ?", {id}).toBool();
            row.updated_by = m_bench->scalar("SELECT updated_by FROM http_sync WHERE id = ?", {id}).toInt();
            row.updated_at = m_bench->scalar("SELECT updated_at FROM http_sync WHERE id = ?", {id}).toLongLong();
            rows << row;
        }
        return rows;
    }
    // A queued call in the state given (0 unsent, 1 sent, 3 held).
    void queueRow(const QString &uuid, const QString &entityUuid, int state)
    {
        // The body `{}` has no `type_operation`, which is how removeWithoutIdDropsOrDeletes tells
        // a seeded row from a deletion that the flow queued. The author is 1, not the bench's user
        // 42.
        m_bench->exec("INSERT INTO http_sync (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                      "VALUES (?, ?, 'warehouse_writeoff', '{}', ?, 1, 1700000000)",
                      {uuid, entityUuid, state});
    }

private Q_SLOTS:
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        User user;
        user.id = 42;
        m_bench->env().user.set(user);
    }
    void cleanup() { m_bench.reset(); }

    // "post" unless the document carries a whole non-zero id; the rest of the
    // document travels unchanged.
    void saveQueuesPostOrPatch_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonValue>("queuedId");
        // Undefined means the key is left out of the document, yet the queued body is expected to
        // carry `id` as an explicit null.
        QTest::newRow("no id") << QJsonValue(QJsonValue::Undefined) << "post" << QJsonValue(QJsonValue::Null);
        QTest::newRow("id 0") << QJsonValue(0) << "post" << QJsonValue(QJsonValue::Null);
        // A number sent as text does not count as an id: the call becomes a post and "15" is
        // replaced by null in the body.
        QTest::newRow("id as text") << QJsonValue("15") << "post" << QJsonValue(QJsonValue::Null);
        QTest::newRow("id 15") << QJsonValue(15) << "patch" << QJsonValue(15);
    }
    void saveQueuesPostOrPatch()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QString, operation);
        QFETCH(QJsonValue, queuedId);
        // The document arrives with a `type_operation` of its own, so the test shows that the flow
        // overwrites it. The apostrophe and the nested array have to come back from the database
        // unchanged.
        QJsonObject document{{"uuid", "doc-1"},
                             {"processed_at", "2024-05-01 10:00:00"},
                             {"type_operation", "delete"},
                             {"items", QJsonArray{QJsonObject{{"name", "O'Brien's"}, {"quantity", 2}}}}};
        if (!id.isUndefined())
            document.insert("id", id);
        // Both times are whole seconds, so a row written within the same second equals this value;
        // hence the >= below.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const FlowBench::Outcome outcome = save("warehouse_writeoff", document);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.values.isEmpty());

        const QList<Sync> rows = queued();
        QCOMPARE(rows.size(), 1);
        const Sync &row = rows.first();
        // 36 characters without a leading brace is the bare form of a uuid. QUuid's default text
        // has braces and is 38 characters long.
        QCOMPARE(row.uuid.size(), 36);
        QVERIFY(!row.uuid.startsWith('{'));
        QCOMPARE(row.entity_uuid, "doc-1");
        QCOMPARE(row.name, "warehouse_writeoff");
        QVERIFY(!row.is_sync);
        QCOMPARE(row.updated_by, 42);
        QVERIFY(row.updated_at >= before);
        // Two keys are replaced and the whole objects are then compared, so a key that the flow
        // lost or added would fail the test too.
        QJsonObject expected = document;
        expected.insert("type_operation", operation);
        expected.insert("id", queuedId);
        QCOMPARE(row.body, expected);
        // Queued REST calls are not part of the change journal.
        QCOMPARE(m_bench->journalCount(), 0);
    }

    // Closing date 2024-03-05: nothing dated before its midnight is queued;
    // the invoice's own date counts for invoices only.
    void saveChecksTheClosingDate_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("refusal");
        const QString processed = "Дата проведения не может быть раньше разрешенной";
        const QString incoming = "Входящая дата не может быть раньше разрешенной";
        // The limit is inclusive: midnight at the start of 2024-03-05 is accepted, and 23:59:59 on
        // the day before, in the next row, is refused.
        QTest::newRow("on the closing date")
            << "2024-03-05" << "warehouse_writeoff" << QJsonObject{{"processed_at", "2024-03-05 00:00:00"}} << "";
        QTest::newRow("a second before")
            << "2024-03-05" << "warehouse_writeoff" << QJsonObject{{"processed_at", "2024-03-04 23:59:59"}} << processed;
        // `processed_at` is past the closing date here, so the refusal can come from `doc_date`
        // alone, and its message differs accordingly.
        QTest::newRow("invoice dated before")
            << "2024-03-05" << "warehouse_invoice"
            << QJsonObject{{"processed_at", "2024-03-06 13:00:00"}, {"doc_date", "2024-03-01 09:00:00"}} << incoming;
        QTest::newRow("invoice dated on time")
            << "2024-03-05" << "warehouse_invoice"
            << QJsonObject{{"processed_at", "2024-03-06 13:00:00"}, {"doc_date", "2024-03-05 17:30:00"}} << "";
        QTest::newRow("write-off with an old doc_date")
            << "2024-03-05" << "warehouse_writeoff"
            << QJsonObject{{"processed_at", "2024-03-06 13:00:00"}, {"doc_date", "2020-01-01 00:00:00"}} << "";
        QTest::newRow("undated while a closing date is set")
            << "2024-03-05" << "warehouse_inventory" << QJsonObject{{"number", 3}} << processed;
        // Read day first, this date lies after the closing date. It is refused for its format,
        // with the same message as a date that is missing or too early.
        QTest::newRow("unreadable date") << "2024-03-05" << "warehouse_inventory"
                                         << QJsonObject{{"processed_at", "06.03.2024 10:00"}} << processed;
        QTest::newRow("undated without a closing date") << "" << "warehouse_inventory" << QJsonObject{{"number", 3}} << "";
    }
    void saveChecksTheClosingDate()
    {
        QFETCH(QString, closing);
        QFETCH(QString, table);
        QFETCH(QJsonObject, document);
        QFETCH(QString, refusal);
        setClosingDate(closing);
        LogCapture log;
        const FlowBench::Outcome outcome = save(table, document);
        // A row without a refusal text expects success: one queued call, and none of the log
        // checks below.
        if (refusal.isEmpty()) {
            QVERIFY2(outcome.ok, qPrintable(outcome.message));
            QCOMPARE(queued().size(), 1);
            return;
        }
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, refusal);
        QCOMPARE(outcome.description, QString());
        QVERIFY(queued().isEmpty());
        const auto lines = log.matching("[FLOW][SAVEWAREHOUSEAPI] status=error");
        // Exactly one line, at warning level and attributed to the flow's own source file: a
        // refusal must not be logged a second time elsewhere under this tag.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().message,
                 QStringLiteral("[FLOW][SAVEWAREHOUSEAPI] status=error msg=\"%1\" desc=\"\"").arg(refusal));
        QCOMPARE(lines.first().level, int(LogWarning));
        QCOMPARE(lines.first().file, "savewarehouseapiflow.cpp");
    }

    // Without its own uuid the document is queued under a fresh one, found
    // nowhere in the body; names and uuids with quotes are stored as given.
    void saveKeepsOutsideTextAsData()
    {
        QVERIFY(save("warehouse_writeoff", {{"processed_at", "2024-05-01 10:00:00"}}).ok);
        // Spliced into the statement, this name would end the literal and empty the queue, and the
        // count of 2 below would fail. There is no `processed_at` either, which is accepted
        // because this test sets no closing date.
        QVERIFY(save("x'); DELETE FROM http_sync; --", {{"uuid", "d'1"}}).ok);
        const QList<Sync> rows = queued();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].entity_uuid.size(), 36);
        // Searching the serialised text covers all keys and nesting levels, not just a top-level
        // `uuid`.
        QVERIFY(!QJsonDocument(rows[0].body).toJson().contains(rows[0].entity_uuid.toUtf8()));
        QCOMPARE(rows[1].name, "x'); DELETE FROM http_sync; --");
        QCOMPARE(rows[1].entity_uuid, "d'1");
    }

    // A document the back office knows (an id) gets a deletion call, whatever
    // is still queued about it; so does one without uuid.
    void removeQueuesADeletion_data()
    {
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("entityUuid");
        QTest::addColumn<int>("id");
        QTest::newRow("known to the back office")
            << QJsonObject{{"id", 77}, {"uuid", "doc-1"}, {"tableName", "warehouse_invoice"}} << "doc-1" << 77;
        // A missing id is queued as 0. The check reads it with toInt(-1), so an absent or null
        // `id` would show as -1 and fail.
        QTest::newRow("neither id nor uuid") << QJsonObject{{"tableName", "warehouse_invoice"}} << "" << 0;
        QTest::newRow("no name either") << QJsonObject{} << "" << 0;
    }
    void removeQueuesADeletion()
    {
        QFETCH(QJsonObject, args);
        QFETCH(QString, entityUuid);
        QFETCH(int, id);
        queueRow("q-1", "doc-1", 0);
        // `deleted_at` is written in whole seconds: a deletion at 10:00:00.900 reads back as
        // 10:00:00.000, earlier than a start taken at 10:00:00.500. Taking one second off keeps
        // the comparison valid.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(remove(args).ok);
        const QList<Sync> rows = queued();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].uuid, "q-1");
        const Sync &deletion = rows[1];
        QCOMPARE(deletion.entity_uuid, entityUuid);
        QCOMPARE(deletion.name, args.value("tableName").toString());
        QCOMPARE(deletion.updated_by, 42);
        QCOMPARE(deletion.body.value("type_operation").toString(), "delete");
        QCOMPARE(deletion.body.value("id").toInt(-1), id);
        const QDateTime deletedAt =
            QDateTime::fromString(deletion.body.value("deleted_at").toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY(deletedAt.isValid());
        QVERIFY(deletedAt >= before && deletedAt <= QDateTime::currentDateTime());
        // The three keys are `type_operation`, `id` and `deleted_at`. The uuid is not in this body
        // even when the arguments had one; it travels in `entity_uuid`.
        QCOMPARE(deletion.body.size(), 3);
    }

    // A document without a back-office id: its calls still to be delivered
    // (unsent or held) go; when one of its calls has reached the back office
    // (a sent one is still queued), its deletion is queued, addressed by its
    // uuid; otherwise nothing is queued. Other documents' calls stay, and a
    // quote in the uuid is data.
    void removeWithoutIdDropsOrDeletes_data()
    {
        QTest::addColumn<QList<int>>("states"); // of doc-1's calls, in queue order
        QTest::addColumn<QStringList>("left");  // uuids of the calls left, in queue order; "delete": the deletion
        // q-1 (unsent) and q-2 (held) both belong to doc-1 and go; q-3 belongs to doc-2 and stays.
        QTest::newRow("never sent") << QList<int>{0, 3} << QStringList{"q-3"};
        // The sent q-1 stays, the unsent q-2 goes, and the deletion comes after q-3 because it is
        // inserted last.
        QTest::newRow("one sent") << QList<int>{1, 0} << QStringList{"q-1", "q-3", "delete"};
        QTest::newRow("held after a sent one") << QList<int>{1, 3} << QStringList{"q-1", "q-3", "delete"};
    }
    void removeWithoutIdDropsOrDeletes()
    {
        QFETCH(QList<int>, states);
        QFETCH(QStringList, left);
        queueRow("q-1", "doc-1", states.at(0));
        queueRow("q-2", "doc-1", states.at(1));
        queueRow("q-3", "doc-2", 0);
        // As part of the SQL text this uuid would match all rows. Bound as a value it matches
        // none, so the three calls stay and no deletion is added.
        QVERIFY(remove({{"uuid", "doc-2' OR '1'='1"}, {"tableName", "warehouse_writeoff"}}).ok);
        QCOMPARE(queued().size(), 3);
        // An `id` of 0 is treated like a missing one, as it is when saving.
        QVERIFY(remove({{"uuid", "doc-1"}, {"id", 0}, {"tableName", "warehouse_writeoff"}}).ok);
        QStringList uuids;
        for (const Sync &row : queued()) {
            const bool deletion = row.body.value("type_operation").toString() == QLatin1String("delete");
            // The queued deletion gets a uuid the test cannot know in advance, so it is listed
            // under the word "delete".
            uuids << (deletion ? QStringLiteral("delete") : row.uuid);
            if (!deletion)
                continue;
            QCOMPARE(row.entity_uuid, QStringLiteral("doc-1"));
            QCOMPARE(row.name, QStringLiteral("warehouse_writeoff"));
            QCOMPARE(row.body.value("uuid").toString(), QStringLiteral("doc-1"));
            QCOMPARE(row.body.value("id").toInt(-1), 0);
        }
        QCOMPARE(uuids, left);
    }

    // A queue that refuses the write or the delete is a failure the caller
    // sees, logged by the flow (and by the journal model, for a write).
    void failuresReachTheCaller_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonObject>("args");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("modelLogs");
        QTest::newRow("save")
            << "BEFORE INSERT" << "save_warehouse_api_flow"
            << QJsonObject{{"tableName", "warehouse_writeoff"}, {"args", QJsonObject{{"uuid", "doc-1"}}}}
            << "[FLOW][SAVEWAREHOUSEAPI]" << 1;
        QTest::newRow("remove by id") << "BEFORE INSERT" << "remove_warehouse_api_flow"
                                      << QJsonObject{{"tableName", "warehouse_writeoff"}, {"id", 5}}
                                      << "[FLOW][REMOVEWAREHOUSEAPI]" << 1;
        // SQLite fires such a trigger for each row about to be deleted, so this case needs the
        // seeded q-1 of doc-1; with nothing to drop, the trigger would not run.
        QTest::newRow("drop never sent") << "BEFORE DELETE" << "remove_warehouse_api_flow"
                                         << QJsonObject{{"tableName", "warehouse_writeoff"}, {"uuid", "doc-1"}}
                                         << "[FLOW][REMOVEWAREHOUSEAPI]" << 0;
    }
    void failuresReachTheCaller()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, flow);
        QFETCH(QJsonObject, args);
        QFETCH(QString, tag);
        QFETCH(int, modelLogs);
        queueRow("q-1", "doc-1", 0);
        // Created after q-1 is queued, since a BEFORE INSERT trigger would refuse the seed row as
        // well.
        m_bench->exec(QStringLiteral("CREATE TRIGGER refuse_queue %1 ON http_sync "
                                     "BEGIN SELECT RAISE(ABORT, 'queue refused'); END")
                          .arg(trigger));
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch(flow, args);
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.description.contains("queue refused"), qPrintable(outcome.description));
        // In all three cases the seeded call is what remains: the refused insert added nothing and
        // the refused delete removed nothing.
        QCOMPARE(queued().size(), 1);
        QCOMPARE(log.matching(tag + " status=error").size(), 1);
        QCOMPARE(log.matching("[MODEL][SYNC] op=").size(), modelLogs);
    }
};

KV_TEST_GUILESS_MAIN(TestWarehouseApiFlows)
#include "tst_warehouseapiflows.moc"
