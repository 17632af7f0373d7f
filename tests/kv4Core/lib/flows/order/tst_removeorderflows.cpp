#include "unsettledmoney.h"
#include "appcore/appenv.h"
#include "entities/user.h"
#include "selectionreader.h"
#include "flowbench.h"
#include "heldclock.h"
#include "logcapture.h"
#include "flowrecords.h"
#include "futurewait.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "logic/logicservice.h"
#include "repos/ordertables.h"
#include "repos/removalmarks.h"
#include "shared/recordturn.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "services/syncdb/shared/synctables.h"
#include "services/syncdb/shared/tablesupdater.h"
#include "services/syncdb/shared/versionorder.h"
#include "testcaseregistry.h"
#include "waituntil.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QTest>

using namespace FlowRecords;

namespace {


} // namespace

// The soft removal ("remove_order") and the outright deletion ("hard_remove_order").
class TestRemoveOrderFlows : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

    int count(const QString &table, const QString &uuid)
    {
        return m_bench->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE uuid = ?").arg(table), {uuid}).toInt();
    }
    // A row of `journal` ("sync" or "http_sync") in the state given (0 unsent, 1 sent, 2 superseded, 3 held).
    void journalRow(const QString &uuid, const QString &entityUuid, const QString &name, int state = 0,
                    const QString &journal = QStringLiteral("sync"))
    {
        m_bench->exec(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                                     "VALUES (?, ?, ?, '{}', ?, 0, 0)")
                          .arg(journal),
                      {uuid, entityUuid, name, state});
    }
    // o-1's kitchen time of i-2, payment and fiscal record of r-2, delivery
    // and age check, each stamped `at`, with a journal row of the kitchen
    // time, the payment and the age check still waiting.
    void storeOrderContent(qint64 at)
    {
        m_bench->exec("INSERT INTO receipt_item_status_at (uuid, receipt_item_uuid, preparing_at, created_at, updated_at) "
                      "VALUES ('t-1', 'i-2', ?, ?, ?)",
                      {at, at, at});
        m_bench->exec("INSERT INTO receipt_payment (uuid, payment_type_id, receipt_uuid, amount, created_at, updated_at) "
                      "VALUES ('p-1', 1, 'r-2', 500, ?, ?)",
                      {at, at});
        m_bench->exec("INSERT INTO order_delivery (uuid, order_uuid, client_name, phone_number, updated_at) "
                      "VALUES ('d-1', 'o-1', 'Анна', '+70000000001', ?)",
                      {at});
        m_bench->exec("INSERT INTO max_logs (uuid, order_uuid, created_at, updated_at) VALUES ('m-1', 'o-1', ?, ?)",
                      {at, at});
        m_bench->exec("INSERT INTO receipt_fiscal (uuid, receipt_uuid, type, created_at, updated_at) "
                      "VALUES ('f-1', 'r-2', 'sell', ?, ?)",
                      {at, at});
        m_bench->exec("UPDATE `order` SET updated_at = ? WHERE uuid = 'o-1'", {at});
        m_bench->exec("UPDATE receipt SET updated_at = ? WHERE order_uuid = 'o-1'", {at});
        m_bench->exec("UPDATE receipt_item SET updated_at = ? WHERE uuid IN ('i-1', 'i-2')", {at});
        m_bench->exec("UPDATE receipt_item_recipe_change SET updated_at = ? WHERE uuid = 'c-1'", {at});
        journalRow("s-t-1", "t-1", "receipt_item_status_at");
        journalRow("s-p-1", "p-1", "receipt_payment");
        journalRow("s-m-1", "m-1", "max_logs");
    }
    // The stored row as a peer or the back office would send it.
    QJsonObject storedRow(const QString &table, const QString &uuid)
    {
        QJsonObject row;
        runOnPool([&] {
            QSqlQuery query = AsyncSQLQuery::execSync(QStringLiteral("SELECT * FROM `%1` WHERE uuid = ?").arg(table),
                                                      false, {uuid});
            if (query.next()) {
                for (int i = 0; i < query.record().count(); ++i) {
                    if (!query.isNull(i))
                        row.insert(query.record().fieldName(i), QJsonValue::fromVariant(query.value(i)));
                }
            }
        });
        return row;
    }
    QStringList journalUuids(const QString &journal = QStringLiteral("sync"))
    {
        QStringList uuids;
        for (const QVariant &v : m_bench->column(QStringLiteral("SELECT uuid FROM %1 ORDER BY uuid").arg(journal)))
            uuids << v.toString();
        return uuids;
    }
    void storeBooking()
    {
        TableBooking booking;
        booking.uuid = "b-1";
        booking.order_uuid = "o-1";
        booking.setCreatedAt("2024-01-01T10:00:00.000+00:00");
        TableBookingToTable first, second, gone;
        first.uuid = "l-1";
        second.uuid = "l-2";
        gone.uuid = "l-3";
        for (TableBookingToTable *link : {&first, &second, &gone}) {
            link->table_booking_uuid = "b-1";
            link->setCreatedAt("2024-01-01T10:00:00.000+00:00");
        }
        gone.deleted_at = "2024-01-02T10:00:00.000+00:00";
        m_bench->store(booking);
        m_bench->store(QList<TableBookingToTable>{first, second, gone});
    }

private Q_SLOTS:
    // o-1: a full receipt whose only item was deleted (with a recipe change),
    // an unpaid advance receipt with a live item. o-2 alike, untouched.
    void init()
    {
        m_bench = std::make_unique<FlowBench>();
        m_bench->openShift();
        m_bench->store(QList<Order>{order("o-1"), order("o-2")});
        m_bench->store(QList<Receipt>{receipt("r-1", "o-1"), receipt("r-2", "o-1", "advance"), receipt("r-3", "o-2")});
        ReceiptItem deleted = item("i-1", "r-1");
        deleted.deleted_at = Past + 1;
        m_bench->store(QList<ReceiptItem>{deleted, item("i-2", "r-2"), item("i-3", "r-3")});
        ReceiptItemRecipeChange change;
        change.setUuid("c-1");
        change.receipt_item_uuid = "i-1";
        m_bench->store(change);
        m_bench->env().selectedOrder.set(order("o-2"));
        m_bench->clearSeen();
    }
    void cleanup() { m_bench.reset(); }

    // The order and all its content go, with the journal rows and queued
    // calls about them still to be delivered, held ones included; other
    // orders' rows and journal rows, and sent and superseded rows, stay.
    void hardRemoveDeletesOnlyThisOrder()
    {
        const QStringList mine{"o-1", "r-1", "r-2", "i-1", "i-2", "c-1"};
        const QStringList names{"order", "receipt", "receipt", "receipt_item", "receipt_item", "receipt_item_recipe_change"};
        for (int i = 0; i < mine.size(); ++i)
            journalRow("s-" + mine.at(i), mine.at(i), names.at(i));
        journalRow("s-o-1-sent", "o-1", "order", 1);
        journalRow("s-o-1-held", "o-1", "order", 3);
        journalRow("s-i-2-held", "i-2", "receipt_item", 3);
        journalRow("s-o-1-superseded", "o-1", "order", 2);
        journalRow("s-o-2", "o-2", "order");
        journalRow("s-o-2-held", "o-2", "order", 3);
        journalRow("h-o-1", "o-1", "orders", 0, "http_sync");
        journalRow("h-o-1-held", "o-1", "orders", 3, "http_sync");
        journalRow("h-o-1-sent", "o-1", "orders", 1, "http_sync");
        journalRow("h-o-2", "o-2", "orders", 0, "http_sync");
        journalRow("s-r-3", "r-3", "receipt");
        journalRow("s-i-3", "i-3", "receipt_item");

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const FlowBench::Outcome outcome = m_bench->dispatch("hard_remove_order", {{"order_uuid", "o-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QVERIFY(outcome.values.isEmpty());
        // Each record deleted is marked with the removal's time, and only they.
        QStringList marked;
        for (int i = 0; i < mine.size(); ++i)
            marked << names.at(i) + "/" + mine.at(i);
        marked.sort();
        QStringList marks;
        for (const QVariant &v : m_bench->column("SELECT name || '/' || uuid FROM removed_record ORDER BY 1"))
            marks << v.toString();
        QCOMPARE(marks, marked);
        QVERIFY(m_bench->scalar("SELECT MIN(removed_at) FROM removed_record").toLongLong() >= before);
        QVERIFY(m_bench->scalar("SELECT MAX(removed_at) FROM removed_record").toLongLong()
                <= QDateTime::currentSecsSinceEpoch());
        QCOMPARE(count("order", "o-1"), 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt WHERE order_uuid = 'o-1'").toInt(), 0);
        QCOMPARE(count("receipt_item", "i-1") + count("receipt_item", "i-2"), 0);
        QCOMPARE(count("receipt_item_recipe_change", "c-1"), 0);
        QCOMPARE(count("order", "o-2") + count("receipt", "r-3") + count("receipt_item", "i-3"), 3);
        QCOMPARE(journalUuids(), QStringList({"s-i-3", "s-o-1-sent", "s-o-1-superseded", "s-o-2", "s-o-2-held", "s-r-3"}));
        QCOMPARE(journalUuids("http_sync"), QStringList({"h-o-1-sent", "h-o-2"}));
        // Another order was selected: it stays selected.
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-2");
        QSet<QString> announced;
        for (const OrderTables::Table &table : OrderTables::tables()) {
            if (!table.keptByRemoval)
                announced.insert(table.name);
        }
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({announced}));
        QVERIFY(m_bench->inserted.isEmpty());
    }

    // Every record of the order goes, in every table of it (its delivery,
    // kitchen times and payments too), with their journal rows still waiting;
    // the order's age checks stay; another order's records stay.
    void hardRemoveTakesEveryTableOfTheOrder()
    {
        storeOrderContent(QDateTime::currentSecsSinceEpoch());
        m_bench->exec("INSERT INTO order_delivery (uuid, order_uuid, client_name, phone_number, updated_at) "
                      "VALUES ('d-2', 'o-2', 'Пётр', '+70000000002', 1)");
        const FlowBench::Outcome outcome = m_bench->dispatch("hard_remove_order", {{"order_uuid", "o-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        for (const OrderTables::Table &table : OrderTables::tables()) {
            const int left = m_bench->scalar(QStringLiteral("SELECT COUNT(*) FROM `%1` WHERE %2")
                                                 .arg(table.name, table.belongs.arg(QStringLiteral("'o-1'"))))
                                 .toInt();
            QVERIFY2(left == (table.keptByRemoval ? 1 : 0), qPrintable(table.name));
        }
        QCOMPARE(journalUuids(), QStringList({"s-m-1"}));
        QCOMPARE(count("order_delivery", "d-2"), 1);
        QCOMPARE(count("max_logs", "m-1"), 1);
    }

    // Every table holding rows of an order (a column naming an order, a
    // receipt or a receipt item) is in the one list a removal and the
    // purge walk, or is named here as no part of an order; every versioned
    // table is in the list.
    void theOrderTablesAreListedOnce()
    {
        QStringList listed;
        for (const OrderTables::Table &table : OrderTables::tables())
            listed << table.name;
        for (const QString &table : SyncTables::names(SyncTables::Versioned))
            QVERIFY2(listed.contains(table), qPrintable(table));
        // A booking, a fiscal-register task, a keg's pouring and a marking
        // document live on when an order goes.
        const QStringList apart{"table_booking", "kkt_task", "keg_action", "docs_in_box"};
        const QVariantList holders = m_bench->column(
            "SELECT DISTINCT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) c WHERE m.type = 'table' "
            "AND c.name IN ('order_uuid', 'receipt_uuid', 'receipt_item_uuid') ORDER BY 1");
        QStringList unlisted;
        for (const QVariant &holder : holders) {
            if (!listed.contains(holder.toString()) && !apart.contains(holder.toString()))
                unlisted << holder.toString();
        }
        QCOMPARE(unlisted, QStringList());
    }

    // A removal raced by a copy of a record made before it: a peer's change
    // set or a back-office reply on its way. Either arrives after the
    // removal, twice, and brings nothing back, journals nothing; for every
    // table whose records the removal deletes (a receipt's fiscal record,
    // kept in no version order, among them).
    void aRemovalStaysAgainstOlderCopies_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<bool>("peer");
        const QHash<QString, QString> records{{"order", "o-1"},
                                              {"receipt", "r-2"},
                                              {"receipt_item", "i-2"},
                                              {"receipt_item_recipe_change", "c-1"},
                                              {"receipt_item_status_at", "t-1"},
                                              {"receipt_payment", "p-1"},
                                              {"receipt_fiscal", "f-1"},
                                              {"order_delivery", "d-1"}};
        for (const OrderTables::Table &table : OrderTables::tables()) {
            if (!RemovalMarks::applies(table.name))
                continue;
            QVERIFY2(!table.keptByRemoval, qPrintable(table.name));
            QVERIFY2(records.contains(table.name), qPrintable(table.name));
            if (SyncTables::has(table.name, SyncTables::Merged))
                QTest::addRow("%s, a peer's copy", qPrintable(table.name)) << table.name << records.value(table.name) << true;
            if (SyncTables::has(table.name, SyncTables::BackOffice))
                QTest::addRow("%s, a back-office reply", qPrintable(table.name))
                    << table.name << records.value(table.name) << false;
        }
    }
    void aRemovalStaysAgainstOlderCopies()
    {
        QFETCH(QString, table);
        QFETCH(QString, uuid);
        QFETCH(bool, peer);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        storeOrderContent(now - 5);
        m_bench->exec(QStringLiteral("UPDATE `%1` SET updated_at = ? WHERE uuid = ?").arg(table), {now - 5, uuid});
        const QJsonObject copy = storedRow(table, uuid);
        QCOMPARE(copy.value("updated_at").toInteger(), now - 5);
        const FlowBench::Outcome outcome = m_bench->dispatch("hard_remove_order", {{"order_uuid", "o-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        LogicService logic;
        EntitiesUpdater updater(&logic);
        for (int delivery = 0; delivery < 2; ++delivery) {
            if (peer) {
                const QJsonObject applied = awaitFuture(updater.merge({{table, QJsonArray{copy}}}));
                QVERIFY(!applied.contains(table));
            } else {
                runOnPool([&] {
                    TablesUpdater::writeRows(table, QJsonArray{copy}, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney());
                });
            }
        }
        QCOMPARE(count(table, uuid), 0);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM sync WHERE is_sync = 0 AND entity_uuid <> 'm-1'").toInt(), 0);
        // A change made after the removal is taken as any other.
        QJsonObject later = copy;
        later.insert("updated_at", now + 60);
        if (peer)
            awaitFuture(updater.update({{table, QJsonArray{later}}}));
        else
            runOnPool([&] { TablesUpdater::writeRows(table, QJsonArray{later}, TablesUpdater::Unconfirmed::KeepNewer, unsettledMoney()); });
        QCOMPARE(count(table, uuid), 1);
    }

    // A removal asked for while a call about the order is on its way waits
    // for the order's turn; its marks carry the second its write began, not
    // the one it was asked at, so a change a peer made meanwhile (stamped in
    // between) is not passed over as older than the removal.
    void aRemovalWaitingForItsTurnIsStampedWhenWritten()
    {
        const qint64 asked = QDateTime::currentSecsSinceEpoch();
        HeldClock clock(asked);
        RecordTurn call = RecordTurn::tryTake("o-1");
        QVERIFY(call.held());
        QFuture<FlowResult> removal = m_bench->start("hard_remove_order", {{"order_uuid", "o-1"}});
        QVERIFY(waitUntil([] { return RecordTurn::waiting("o-1") > 0; }));
        clock.set(asked + 20);
        call.release();
        const FlowBench::Outcome outcome = FlowBench::await(removal);
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        QCOMPARE(m_bench->scalar("SELECT MIN(removed_at) FROM removed_record").toLongLong(), asked + 20);
        QCOMPARE(m_bench->scalar("SELECT MAX(removed_at) FROM removed_record").toLongLong(), asked + 20);
        // A peer's change of the order from between the two is newer than nothing here: it stays out.
        QJsonObject between = QJsonObject{{"uuid", "o-1"}, {"shift_uuid", "shift-1"}, {"updated_at", asked + 10}};
        LogicService logic;
        EntitiesUpdater updater(&logic);
        const QJsonObject applied = awaitFuture(updater.merge({{"order", QJsonArray{between}}}));
        QVERIFY(!applied.contains("order"));
        QCOMPARE(count("order", "o-1"), 0);
    }

    // Either removal cancels the order's booking with its live links, and
    // journals them, so its tables are free everywhere; the cancelled
    // booking can no longer be cancelled, and says so.
    void aRemovalCancelsTheBooking_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("key");
        QTest::newRow("soft") << "remove_order" << "uuid";
        QTest::newRow("hard") << "hard_remove_order" << "order_uuid";
    }
    void aRemovalCancelsTheBooking()
    {
        QFETCH(QString, flow);
        QFETCH(QString, key);
        storeBooking();
        const FlowBench::Outcome outcome = m_bench->dispatch(flow, {{key, "o-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const QString stamp = m_bench->scalar("SELECT deleted_at FROM table_booking WHERE uuid = 'b-1'").toString();
        QVERIFY(!stamp.isEmpty());
        QCOMPARE(m_bench->column("SELECT deleted_at FROM table_booking_to_table ORDER BY uuid"),
                 QVariantList({stamp, stamp, "2024-01-02T10:00:00.000+00:00"}));
        for (const QString &uuid : {QStringLiteral("b-1"), QStringLiteral("l-1"), QStringLiteral("l-2")}) {
            QCOMPARE(m_bench->journal(uuid).size(), 1);
            QCOMPARE(m_bench->journal(uuid).first().body.value("deleted_at").toString(), stamp);
        }
        QCOMPARE(m_bench->journal("l-3").size(), 0);
        User staff = m_bench->env().user.get();
        staff.access = QString(30, QLatin1Char('a')); // every right
        m_bench->env().user.set(staff);
        const FlowBench::Outcome cancel = m_bench->dispatch("delete_booking_table_flow", {{"uuid", "b-1"}});
        QVERIFY(!cancel.ok);
        QCOMPARE(cancel.description, "Бронирование уже удалено");
    }

    void hardRemoveRefusals_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("reason");
        QTest::newRow("live item on full receipt") << "o-2" << "Сначала удалите позиции из заказа";
        QTest::newRow("unknown") << "nope" << "Невалидный заказ";
    }
    void hardRemoveRefusals()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, reason);
        LogCapture log;
        const FlowBench::Outcome outcome = m_bench->dispatch("hard_remove_order", {{"order_uuid", uuid}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно удалить заказ!");
        QCOMPARE(outcome.description, reason);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM `order`").toInt(), 2);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM receipt_item").toInt(), 3);
        QCOMPARE(m_bench->scalar("SELECT COUNT(*) FROM removed_record").toInt(), 0);
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-2");
        QVERIFY(m_bench->tablesChanged.isEmpty());
        QCOMPARE(log.matching("[FLOW][HARDREMOVEORDER] status=error").size(), 1);
    }

    // The order is soft-deleted; its live booking and the booking's live links
    // share one text stamp; only "order" is announced; the selected other order stays.
    void removeSoftDeletesOrderAndBooking()
    {
        storeBooking();
        const FlowBench::Outcome outcome = m_bench->dispatch("remove_order", {{"uuid", "o-1"}});
        QVERIFY2(outcome.ok, qPrintable(outcome.message + " " + outcome.description));
        const qint64 now = m_bench->scalar("SELECT deleted_at FROM `order` WHERE uuid = 'o-1'").toLongLong();
        QVERIFY(now > Past);
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM `order` WHERE uuid = 'o-1'").toLongLong(), now);
        QVERIFY(m_bench->scalar("SELECT deleted_at FROM receipt_item WHERE uuid = 'i-2'").isNull());

        const QString stamp = m_bench->scalar("SELECT deleted_at FROM table_booking WHERE uuid = 'b-1'").toString();
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00$)").match(stamp).hasMatch());
        QCOMPARE(m_bench->scalar("SELECT updated_at FROM table_booking WHERE uuid = 'b-1'").toString(), stamp);
        QCOMPARE(m_bench->column("SELECT deleted_at FROM table_booking_to_table ORDER BY uuid"),
                 QVariantList({stamp, stamp, "2024-01-02T10:00:00.000+00:00"}));

        QCOMPARE(m_bench->journal("o-1").first().body.value("deleted_at").toInteger(), now);
        QCOMPARE(m_bench->journal("b-1").first().body.value("deleted_at").toString(), stamp);
        QCOMPARE(m_bench->journal("l-1").size(), 1);
        QCOMPARE(m_bench->journal("l-3").size(), 0);
        QCOMPARE(m_bench->tablesChanged, QList<QSet<QString>>({{"order"}}));
        // Another order was selected: it stays selected.
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-2");
    }

    void removeWithoutBooking()
    {
        QVERIFY(m_bench->dispatch("remove_order", {{"uuid", "o-1"}}).ok);
        QCOMPARE(m_bench->journalCount(), 1);
        QCOMPARE(m_bench->inserted.size(), 1);
    }

    void removeRefused()
    {
        m_bench->store(item("i-4", "r-1"));
        const FlowBench::Outcome outcome = m_bench->dispatch("remove_order", {{"uuid", "o-1"}});
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, "Невозможно удалить заказ!");
        QCOMPARE(outcome.description, "Сначала удалите позиции из заказа");
        QVERIFY(m_bench->scalar("SELECT deleted_at FROM `order` WHERE uuid = 'o-1'").isNull());
        QCOMPARE(selectedIn(m_bench->env()).uuid, "o-2");
        QCOMPARE(m_bench->journalCount(), 0);
    }
};

KV_TEST_GUILESS_MAIN(TestRemoveOrderFlows)
#include "tst_removeorderflows.moc"
