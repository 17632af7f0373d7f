#include "../../../entities/entityfixtures.h"
#include "services/syncdb/shared/refusaltally.h"
#include "testcaseregistry.h"

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/kkttask.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/printertask.h"
#include "entities/receipt.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shift.h"
#include "entities/shifttransaction.h"
#include "appcore/appenv.h"
#include "entities/receiptitemrecipechange.h"
#include "futurewait.h"
#include "logcapture.h"
#include "logic/logicservice.h"
#include "repos/entityrepo.h"
#include "services/syncdb/shared/entitiesupdater.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <functional>

using namespace EntityFixtures;

namespace {

QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QJsonArray rows(std::initializer_list<QJsonValue> values)
{
    return QJsonArray(values);
}

const QString hostileUuid = QStringLiteral("o'); DROP TABLE `order`; --");

} // namespace

// The merge of the rows peer terminals send, on a migrated database.
class TestEntitiesUpdater : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<LogicService> m_logic;
    std::unique_ptr<EntitiesUpdater> m_updater;

    void apply(const QJsonObject &changes) { m_updater->update(changes).waitForFinished(); }

    Order storedOrder(const QString &uuid, qint64 updatedAt)
    {
        Order order = filledEntity<Order>(uuid);
        order.setUpdatedAt(updatedAt);
        EntityRepo::insertAsGiven(order).waitForFinished();
        return order;
    }

    QList<Order> orders() { return readAll<Order>(QStringLiteral("SELECT * FROM `order` ORDER BY uuid")); }

private Q_SLOTS:
    // Every refusal of a row is logged at once here, each test on its own.
    void initTestCase() { RefusalTally::memberMessages().setWindows(0, 0); }

    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_logic = std::make_unique<LogicService>();
        m_updater = std::make_unique<EntitiesUpdater>(m_logic.get());
        m_updater->setShortAppName(QStringLiteral("pk"));
    }
    void cleanup()
    {
        m_updater.reset();
        m_logic.reset();
        m_db.reset();
    }

    // The later change time wins; a row without a time counts as 0. (Versions
    // of the same second: tst_versionorder.)
    void changeTimes_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QJsonValue>("incoming");
        QTest::addColumn<bool>("written");
        QTest::newRow("older: stored stays") << qint64(100) << QJsonValue(99) << false;
        QTest::newRow("newer: incoming wins") << qint64(100) << QJsonValue(101) << true;
        QTest::newRow("no time, stored positive") << qint64(100) << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("no time, stored 0") << qint64(0) << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("not stored, no time") << qint64(-1) << QJsonValue(QJsonValue::Undefined) << true;
    }
    void changeTimes()
    {
        QFETCH(qint64, stored);
        QFETCH(QJsonValue, incoming);
        QFETCH(bool, written);
        if (stored >= 0)
            storedOrder(hostileUuid, stored);
        QJsonObject row{{"uuid", hostileUuid}, {"comment", "from peer"}};
        if (!incoming.isUndefined())
            row.insert("updated_at", incoming);
        apply({{"order", rows({row})}});
        const QList<Order> all = orders();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().comment == QStringLiteral("from peer"), written);
        QCOMPARE(all.first().uuid, hostileUuid);
    }

    // A row carrying some fields changes only those; null gives the default;
    // keys the record does not have are dropped.
    void partialRowsOverlayStored()
    {
        const Order stored = storedOrder(QStringLiteral("o-1"), 100);
        apply({{"order", rows({QJsonObject{{"uuid", "o-1"},
                                           {"updated_at", 200},
                                           {"status", "packaged"},
                                           {"comment", QJsonValue::Null},
                                           {"not_a_column", 5}}})}});
        QJsonObject expected = stored.toJson();
        expected.insert("status", "packaged");
        expected.insert("comment", QJsonValue::Null);
        expected.insert("updated_at", 200);
        QCOMPARE(orders().first().toJson(), expected);

        // Without a stored record the row alone makes the record.
        apply({{"order", rows({QJsonObject{{"uuid", "o-2"}, {"status", "created"}}})}});
        Order fresh;
        fresh.setUuid("o-2");
        fresh.status = QStringLiteral("created");
        QCOMPARE(orders().last().toJson(), fresh.toJson());
    }

    // Rows of one uuid are folded first: later keys win, keys only earlier rows carry survive.
    void rowsOfOneUuidFolded()
    {
        storedOrder(QStringLiteral("o-1"), 100);
        apply({{"order", rows({QJsonObject{{"uuid", "o-1"}, {"updated_at", 150}, {"comment", "first"}},
                               QJsonObject{{"uuid", "o-1"}, {"updated_at", 160}, {"status", "ready"}}})}});
        const Order order = orders().first();
        QCOMPARE(order.comment, QStringLiteral("first"));
        QCOMPARE(order.status, QStringLiteral("ready"));
        QCOMPARE(order.updated_at, qint64(160));

        const QJsonArray folded = EntitiesUpdater::mergeRowsByUuid(
            rows({object(R"({"uuid":"a","x":1})"), 5, object(R"({"uuid":"a","y":2})"), object(R"({"x":3})")}));
        QCOMPARE(folded.size(), 2);
        QCOMPARE(EntitiesUpdater::mergeRow(object(R"({"a":1,"b":2})"), object(R"({"a":0,"c":3})")),
                 object(R"({"a":1,"c":3})"));
    }

    // Rows with missing or malformed fields are logged one by one and skipped;
    // the stored records stay and the other rows are applied.
    void malformedRowsLoggedAndSkipped_data()
    {
        QTest::addColumn<QJsonValue>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("no uuid") << QJsonValue(object(R"({"comment":"x","updated_at":500})")) << "row without uuid";
        QTest::newRow("uuid a number") << QJsonValue(object(R"({"uuid":7,"updated_at":500})")) << "row without uuid";
        QTest::newRow("not an object") << QJsonValue("o-1") << "row is no object";
        QTest::newRow("time as text") << QJsonValue(object(R"({"uuid":"o-1","updated_at":"500"})"))
                                      << "malformed updated_at";
        QTest::newRow("fraction in an integer")
            << QJsonValue(object(R"({"uuid":"o-1","updated_at":500,"number_guests":2.5})"))
            << "malformed number_guests";
        QTest::newRow("object as text") << QJsonValue(object(R"({"uuid":"o-1","updated_at":500,"comment":{"a":1}})"))
                                        << "malformed comment";
        QTest::newRow("text as flag") << QJsonValue(object(R"({"uuid":"o-1","updated_at":500,"is_paid":"yes"})"))
                                      << "malformed is_paid";
    }
    void malformedRowsLoggedAndSkipped()
    {
        QFETCH(QJsonValue, row);
        QFETCH(QString, message);
        const Order stored = storedOrder(QStringLiteral("o-1"), 100);
        LogCapture log;
        apply({{"order", rows({row, QJsonObject{{"uuid", "o-2"}, {"updated_at", 500}}})}});
        const QList<Order> all = orders();
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.first().toJson(), stored.toJson());
        const QList<LogCapture::Record> errors = log.matching(QStringLiteral("reason=row-refused"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().level, int(LogWarning));
        QVERIFY2(errors.first().message.contains(QStringLiteral("mergeEntities order ")), qPrintable(errors.first().message));
        QVERIFY2(errors.first().message.contains(message), qPrintable(errors.first().message));
    }

    // A change set well over one batch of stored-record reads, with malformed
    // and refused rows among the good ones: each bad row is logged on its own,
    // every good neighbour is stored, and each record follows the newer-wins rule.
    void badRowsAmongManyGoodOnes()
    {
        const int count = 1300;
        const auto uuid = [](int i) { return QStringLiteral("o-%1'").arg(i, 4, 10, QLatin1Char('0')); };
        QList<Order> stored;
        for (int i = 0; i < count; i += 2) {
            Order order = filledEntity<Order>(uuid(i));
            order.updated_at = i % 4 == 0 ? 300 : 100; // newer, older than the incoming rows
            order.comment = QStringLiteral("stored");
            stored << order;
        }
        EntityRepo::insertAsGiven(stored).waitForFinished();
        const QList<QJsonValue> malformed = {
            object(R"({"comment":"x","updated_at":500})"), object(R"({"uuid":7})"), QJsonValue("o-1"),
            object(R"({"uuid":"bad-1","updated_at":"500"})"), object(R"({"uuid":"bad-2","number_guests":2.5})"),
            object(R"({"uuid":"bad-3","comment":{"a":1}})"), object(R"({"uuid":"bad-4","is_paid":"yes"})"),
            QJsonValue(QJsonArray{1, 2}), QJsonValue(QJsonValue::Null)};
        QJsonArray orderRows, receiptRows;
        for (int i = 0; i < count; ++i) {
            orderRows.append(QJsonObject{{"uuid", uuid(i)}, {"updated_at", 200}, {"comment", "incoming"}});
            if (i % 100 == 0)
                orderRows.append(malformed.at((i / 100) % malformed.size()));
            // Every tenth receipt lacks its required order: the database refuses it alone.
            QJsonObject receipt{{"uuid", QStringLiteral("r-%1").arg(i)}, {"updated_at", 5}};
            if (i % 10)
                receipt.insert("order_uuid", uuid(i));
            receiptRows.append(receipt);
        }
        const qint64 refusedBefore = RefusalTally::memberMessages().counted(QStringLiteral("row-refused"));
        apply({{"order", orderRows}, {"receipt", receiptRows}});

        const QList<Order> all = orders();
        QCOMPARE(all.size(), count);
        for (int i = 0; i < count; ++i) {
            const QString expected = i % 4 == 0 ? QStringLiteral("stored") : QStringLiteral("incoming");
            QCOMPARE(all.at(i).uuid, uuid(i));
            QCOMPARE(all.at(i).comment, expected);
        }
        QCOMPARE(m_db->scalar("SELECT count(*) FROM receipt").toInt(), count - count / 10);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM receipt WHERE order_uuid IS NULL").toInt(), 0);
        // Each refused row is counted with the other refusals of what peers send.
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("row-refused")) - refusedBefore, qint64(count / 100 + count / 10));
    }

    // Empty text is text: a new row with "" in a required text column is stored
    // with it, a later row that leaves the column out keeps it, and a required
    // column the row leaves out is still refused.
    void emptyRequiredTextStoredAsGiven()
    {
        LogCapture log;
        apply({{"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"order_uuid", ""}, {"updated_at", 5}}})},
               {"receipt_item", rows({QJsonObject{{"uuid", "i-1"}, {"receipt_uuid", ""}, {"comment", ""},
                                                  {"updated_at", 5}}})},
               {"shift_transaction", rows({QJsonObject{{"uuid", "t-1"}, {"shift_uuid", ""}, {"type", ""},
                                                       {"amount", 100}, {"updated_at", 5}}})}});
        QCOMPARE(log.matching(QStringLiteral("status=error")).size(), 0);
        QCOMPARE(m_db->scalar("SELECT typeof(order_uuid) || ':' || order_uuid FROM receipt").toString(),
                 QStringLiteral("text:"));
        QCOMPARE(m_db->scalar("SELECT typeof(receipt_uuid) || typeof(comment) || typeof(return_uuid) "
                              "FROM receipt_item").toString(),
                 QStringLiteral("texttextnull"));
        QCOMPARE(m_db->scalar("SELECT typeof(shift_uuid) || typeof(type) FROM shift_transaction").toString(),
                 QStringLiteral("texttext"));

        apply({{"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"type", "return"}, {"updated_at", 6}},
                                 QJsonObject{{"uuid", "r-2"}, {"type", "sale"}, {"updated_at", 6}}})}});
        QCOMPARE(m_db->scalar("SELECT type || ':' || typeof(order_uuid) FROM receipt WHERE uuid = 'r-1'").toString(),
                 QStringLiteral("return:text"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM receipt WHERE uuid = 'r-2'").toInt(), 0);
        QCOMPARE(log.matching(QStringLiteral("updateReceipt receipt r-2")).size(), 1);
    }

    // A row the database refuses is logged with its uuid; the other rows of the table are written.
    void refusedRowDoesNotStopOthers()
    {
        LogCapture log;
        apply({{"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"order_uuid", "o"}, {"updated_at", 5}},
                                 QJsonObject{{"uuid", "r-2"}, {"updated_at", 5}}, // order_uuid is required
                                 QJsonObject{{"uuid", "r-3"}, {"order_uuid", "o"}, {"updated_at", 5}}})}});
        QCOMPARE(m_db->scalar("SELECT group_concat(uuid) FROM (SELECT uuid FROM receipt ORDER BY uuid)").toString(),
                 QStringLiteral("r-1,r-3"));
        const QList<LogCapture::Record> errors = log.matching(QStringLiteral("reason=row-refused"));
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().message.contains(QStringLiteral("updateReceipt receipt r-2")));
    }

    // A table that fails (here its lookup) fails the whole pass: it is logged,
    // nothing of the pass stays, nothing is announced or passed on, and the
    // future holds the failure, so the sender is told and sends it again.
    void failingTableFailsTheWholePass()
    {
        m_db->scalar("DROP TABLE client");
        QSignalSpy announced(m_updater.get(), &EntitiesUpdater::tablesChanged);
        QSignalSpy backSync(m_updater.get(), &EntitiesUpdater::needBackSync);
        const qint64 updatesFailed = RefusalTally::memberMessages().counted(QStringLiteral("update-failed"));
        const qint64 passesFailed = RefusalTally::memberMessages().counted(QStringLiteral("changes-failed"));
        const QJsonObject changes{{"order", rows({QJsonObject{{"uuid", "o-1"}, {"updated_at", 1}}})},
                                  {"client", rows({QJsonObject{{"uuid", "c-1"}}})}};
        bool failed = false;
        try {
            apply(changes);
        } catch (const DBException &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("update-failed")) - updatesFailed, 1);
        QCOMPARE(RefusalTally::memberMessages().counted(QStringLiteral("changes-failed")) - passesFailed, 1);
        QCOMPARE(orders().size(), 0);
        // A negative check: no announcement of the failed pass is still on its way.
        QTest::qWait(20);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(backSync.size(), 0);
    }

    // A pass is one transaction and announces only once it is stored: whoever
    // reloads on an announcement, on any connection, reads what was announced.
    void announcedTablesAreReadableElsewhere()
    {
        const QString path = m_db->path();
        QStringList seen;
        connect(
            m_updater.get(), &EntitiesUpdater::tablesChanged, this,
            [&seen, path](const QSet<QString> &tables) {
                const QString name = QStringLiteral("reader-%1").arg(seen.size());
                {
                    QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    reader.setDatabaseName(path);
                    reader.open();
                    for (const QString &table : tables) {
                        QSqlQuery count(reader);
                        count.exec(QStringLiteral("SELECT count(*) FROM `%1`").arg(table));
                        seen << QStringLiteral("%1:%2").arg(table).arg(count.next() ? count.value(0).toInt() : -1);
                    }
                }
                QSqlDatabase::removeDatabase(name);
            },
            Qt::DirectConnection);
        apply({{"order", rows({QJsonObject{{"uuid", "o-1"}, {"updated_at", 1}}})},
               {"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"order_uuid", "o-1"}, {"updated_at", 1}},
                                 QJsonObject{{"uuid", "r-2"}, {"order_uuid", "o-1"}, {"updated_at", 1}}})}});
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("order:1"), QStringLiteral("receipt:2")}));
    }

    // Each of the merged tables loads its stored record by uuid (quotes and SQL
    // in it included) and overlays the incoming fields.
    void everyTableMergesWithStored_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *table : {"client", "keg", "keg_action", "order", "receipt", "receipt_item",
                                  "receipt_item_status_at", "receipt_payment", "shift_transaction"})
            QTest::newRow(table) << QString(table);
    }
    void everyTableMergesWithStored()
    {
        QFETCH(QString, table);
        static const QHash<QString, std::function<void(EntitiesUpdater &)>> cases = {
            {"client", [](EntitiesUpdater &u) { mergeCase<Client>(u, "comment"); }},
            {"keg", [](EntitiesUpdater &u) { mergeCase<Keg>(u, "markcode"); }},
            {"keg_action", [](EntitiesUpdater &u) { mergeCase<KegAction>(u, "type"); }},
            {"order", [](EntitiesUpdater &u) { mergeCase<Order>(u, "status"); }},
            {"receipt", [](EntitiesUpdater &u) { mergeCase<Receipt>(u, "type"); }},
            {"receipt_item", [](EntitiesUpdater &u) { mergeCase<ReceiptItem>(u, "status"); }},
            {"receipt_item_status_at", [](EntitiesUpdater &u) { mergeCase<ReceiptItemStatusAt>(u, "receipt_item_uuid"); }},
            {"receipt_payment", [](EntitiesUpdater &u) { mergeCase<ReceiptPayment>(u, "slip_text"); }},
            {"shift_transaction", [](EntitiesUpdater &u) { mergeCase<ShiftTransaction>(u, "comment"); }},
        };
        cases.value(table)(*m_updater);
    }

    // Rows that carry every field of the record and rows that carry some of them
    // merge alike, in one batch or apart: the newer stored record stays, an
    // older one takes the whole incoming row, a partial row keeps the stored
    // fields it does not carry.
    void wholeAndPartialRowsMergeAlike_data()
    {
        QTest::addColumn<bool>("withPartialRow");
        QTest::newRow("whole rows only") << false;
        QTest::newRow("a partial row among them") << true;
    }
    void wholeAndPartialRowsMergeAlike()
    {
        QFETCH(bool, withPartialRow);
        const auto stored = [](const char *uuid, qint64 time) {
            ReceiptItem item;
            item.uuid = QLatin1String(uuid);
            item.receipt_uuid = QStringLiteral("r-1");
            item.updated_at = time;
            item.comment = QStringLiteral("stored");
            item.markcode = QStringLiteral("0104601234567890");
            item.status = QStringLiteral("cooking");
            item.price = 100;
            item.quantity = 1.5;
            item.in_work = true;
            return item;
        };
        const QList<ReceiptItem> before = {stored("newer", 300), stored("older", 100), stored("partial", 100)};
        EntityRepo::insertAsGiven(before).waitForFinished();
        // Every field is sent; the mark code as null, which clears the stored one.
        const auto incoming = [](const char *uuid) {
            ReceiptItem item;
            item.uuid = QLatin1String(uuid);
            item.receipt_uuid = QStringLiteral("r-2");
            item.updated_at = 200;
            item.comment = QStringLiteral("incoming");
            item.status = QStringLiteral("ready");
            item.price = 200;
            item.quantity = 2.5;
            return item;
        };
        QJsonArray batch{incoming("newer").toJson(), incoming("older").toJson(), incoming("new").toJson()};
        if (withPartialRow)
            batch.append(QJsonObject{{"uuid", "partial"}, {"updated_at", 200}, {"comment", "incoming"}});
        apply({{"receipt_item", batch}});

        QHash<QString, QJsonObject> now;
        for (const ReceiptItem &item : readAll<ReceiptItem>(QStringLiteral("SELECT * FROM receipt_item")))
            now.insert(item.uuid, item.toJson());
        QCOMPARE(now.value("newer"), before.at(0).toJson());
        QCOMPARE(now.value("older"), incoming("older").toJson());
        QCOMPARE(now.value("new"), incoming("new").toJson());
        QJsonObject partial = before.at(2).toJson();
        if (withPartialRow) {
            partial.insert("comment", "incoming");
            partial.insert("updated_at", 200);
        }
        QCOMPARE(now.value("partial"), partial);
    }

    // Records are written a batch at a time; a refused record alone in the last
    // batch is logged on its own like any other, and the table is not failed.
    void refusedRecordAloneInTheLastBatch()
    {
        const qsizetype count = EntitiesUpdater::BatchSize + 1;
        QJsonArray receipts;
        for (qsizetype i = 0; i < count; ++i) {
            QJsonObject receipt{{"uuid", QStringLiteral("r-%1").arg(i, 4, 10, QLatin1Char('0'))}, {"updated_at", 5}};
            if (i + 1 < count) // the last one lacks its required order
                receipt.insert("order_uuid", "o");
            receipts.append(receipt);
        }
        QSignalSpy announced(m_updater.get(), &EntitiesUpdater::tablesChanged);
        LogCapture log;
        const QJsonObject applied = awaitFuture(m_updater->merge({{"receipt", receipts}}));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM receipt").toLongLong(), count - 1);
        const QList<LogCapture::Record> refused = log.matching(QStringLiteral("reason=row-refused"));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().message.contains(QStringLiteral("updateReceipt receipt r-%1").arg(count - 1, 4, 10, QLatin1Char('0'))),
                 qPrintable(refused.first().message));
        QCOMPARE(applied.value("receipt").toArray().size(), count - 1);
        QCOMPARE(announced.size(), 1);
    }

    // Shift transactions take the incoming row even when it is older.
    void olderShiftTransactionStillWritten()
    {
        ShiftTransaction stored = filledEntity<ShiftTransaction>("t-1");
        EntityRepo::insertAsGiven(stored).waitForFinished();
        apply({{"shift_transaction",
                rows({QJsonObject{{"uuid", "t-1"}, {"updated_at", stored.updated_at - 50}, {"amount", 700}}})}});
        const ShiftTransaction now = readAll<ShiftTransaction>("SELECT * FROM shift_transaction").first();
        QCOMPARE(now.amount, 700);
        QCOMPARE(now.updated_at, stored.updated_at - 50);
        QCOMPARE(now.comment, stored.comment);
    }

    // A receipt is compared by its own update time.
    void receiptComparedByOwnTime()
    {
        Receipt stored = filledEntity<Receipt>("r-1");
        stored.updated_at = 300;
        EntityRepo::insertAsGiven(stored).waitForFinished();
        apply({{"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"updated_at", 299}, {"type", "return"}}})}});
        QCOMPARE(readAll<Receipt>("SELECT * FROM receipt").first().type, stored.type);
        apply({{"receipt", rows({QJsonObject{{"uuid", "r-1"}, {"updated_at", 301}, {"type", "return"}}})}});
        QCOMPARE(readAll<Receipt>("SELECT * FROM receipt").first().type, QStringLiteral("return"));
    }

    // What the merge keeps of the version that loses, whichever side it is:
    // the receipt rule of the later rule version, a line's removal. A joined
    // record is written as a later version of its own.
    void joinsKeepTheLosersFacts_data()
    {
        QTest::addColumn<bool>("storedNewer");
        QTest::newRow("stored record newer") << true;
        QTest::newRow("incoming record newer") << false;
    }
    void joinsKeepTheLosersFacts()
    {
        QFETCH(bool, storedNewer);
        // The older version holds the later rule (10 %, typed at 300) and the
        // line's removal; the newer one 5 % typed at 200 and the line live.
        Order older = filledEntity<Order>("o-1");
        older.deleted_at = 0;
        older.discount_id = 0;
        older.discount_typed_sum = 0;
        older.discount_base_sum = 0;
        older.discount_base_percent = 1000;
        older.discount_rule_at = 300;
        older.comment = QStringLiteral("older");
        older.updated_at = 400;
        Order newer = older;
        newer.discount_base_percent = 500;
        newer.discount_rule_at = 200;
        newer.comment = QStringLiteral("newer");
        newer.updated_at = 500;
        ReceiptItem olderLine;
        olderLine.uuid = QStringLiteral("i-1");
        olderLine.receipt_uuid = QStringLiteral("r-1");
        olderLine.menu_id = 2;
        olderLine.quantity = 1;
        olderLine.comment = QStringLiteral("older");
        olderLine.deleted_at = 350;
        olderLine.updated_at = 400;
        ReceiptItem newerLine = olderLine;
        newerLine.deleted_at = 0;
        newerLine.comment = QStringLiteral("newer");
        newerLine.updated_at = 500;
        EntityRepo::insertAsGiven(storedNewer ? newer : older).waitForFinished();
        EntityRepo::insertAsGiven(storedNewer ? newerLine : olderLine).waitForFinished();
        const QJsonObject incoming{{"order", rows({(storedNewer ? older : newer).toJson()})},
                                   {"receipt_item", rows({(storedNewer ? olderLine : newerLine).toJson()})}};
        apply(incoming);

        const Order merged = readAll<Order>("SELECT * FROM `order`").first();
        QCOMPARE(merged.comment, QStringLiteral("newer"));
        QCOMPARE(merged.discount_base_percent, 1000);
        QCOMPARE(merged.discount_rule_at, qlonglong(300));
        QVERIFY(merged.updated_at > 500);
        const ReceiptItem kept = readAll<ReceiptItem>("SELECT * FROM receipt_item").first();
        QCOMPARE(kept.comment, QStringLiteral("newer"));
        QCOMPARE(qlonglong(kept.deleted_at), qlonglong(350));
        QVERIFY(kept.updated_at > 500);

        // The same version again changes nothing more.
        apply(incoming);
        QCOMPARE(readAll<Order>("SELECT * FROM `order`").first().updated_at, merged.updated_at);
        QCOMPARE(readAll<ReceiptItem>("SELECT * FROM receipt_item").first().updated_at, kept.updated_at);
    }

    // On a "kt" terminal an item arriving in work that was not stored in work raises the new-work notice.
    // (A row with every field of the item reads only the stored item's time and flag first.)
    void inWorkNotice_data()
    {
        QTest::addColumn<QString>("shortName");
        QTest::addColumn<bool>("storedInWork");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("whole");
        for (const bool whole : {false, true}) {
            const char *form = whole ? ", whole row" : "";
            QTest::addRow("kt, new item%s", form) << "kt" << false << false << true << whole;
            QTest::addRow("kt, stored not in work%s", form) << "kt" << false << true << true << whole;
            QTest::addRow("kt, stored in work%s", form) << "kt" << true << true << false << whole;
            QTest::addRow("other terminal%s", form) << "pk" << false << false << false << whole;
        }
    }
    void inWorkNotice()
    {
        QFETCH(QString, shortName);
        QFETCH(bool, storedInWork);
        QFETCH(bool, stored);
        QFETCH(bool, notice);
        QFETCH(bool, whole);
        if (stored) {
            ReceiptItem item = filledEntity<ReceiptItem>("i-1");
            item.in_work = storedInWork;
            item.updated_at = 1;
            item.deleted_at = 0; // a live line: a removed one stays removed
            EntityRepo::insertAsGiven(item).waitForFinished();
        }
        m_updater->setShortAppName(shortName);
        QSignalSpy spy(m_updater.get(), &EntitiesUpdater::newWorkArrived);
        QJsonObject row{{"uuid", "i-1"}, {"receipt_uuid", "r"}, {"updated_at", 10}, {"in_work", true}};
        if (whole) {
            ReceiptItem incoming;
            incoming.uuid = QStringLiteral("i-1");
            incoming.receipt_uuid = QStringLiteral("r");
            incoming.in_work = true;
            incoming.updated_at = 10;
            row = incoming.toJson();
        }
        apply({{"receipt_item", rows({row})}});
        QCOMPARE(spy.size(), notice ? 1 : 0);
        QVERIFY(readAll<ReceiptItem>("SELECT * FROM receipt_item").first().in_work);
    }

    // Tasks: a higher status rank always wins, equal ranks by time; a new task
    // addressed to this terminal is reported.
    void tasksByStatusFirst_data()
    {
        QTest::addColumn<QString>("storedStatus");
        QTest::addColumn<QString>("incomingStatus");
        QTest::addColumn<qint64>("timeShift");
        QTest::addColumn<QString>("result");
        QTest::newRow("back to new, newer: stays") << "in_progress" << "new" << qint64(10) << "in_progress";
        QTest::newRow("done, older: replaces") << "new" << "done" << qint64(-10) << "done";
        QTest::newRow("same rank, newer") << "in_progress" << "interrupted" << qint64(10) << "interrupted";
        QTest::newRow("same rank, older") << "in_progress" << "interrupted" << qint64(-10) << "in_progress";
        // Of one rank and second the order of versions decides, the same on every terminal.
        QTest::newRow("same rank, same time") << "error" << "done" << qint64(0) << "error";
        QTest::newRow("not stored") << "" << "new" << qint64(0) << "new";
    }
    void tasksByStatusFirst()
    {
        QFETCH(QString, storedStatus);
        QFETCH(QString, incomingStatus);
        QFETCH(qint64, timeShift);
        QFETCH(QString, result);
        KktTask stored = filledEntity<KktTask>("k-1");
        stored.status = storedStatus;
        if (!storedStatus.isEmpty())
            EntityRepo::insertAsGiven(QList<KktTask>{stored}).waitForFinished();
        m_updater->setTerminalUserId(stored.terminal_user_id);
        QSignalSpy assigned(m_updater.get(), &EntitiesUpdater::kktTasksAssigned);
        // A row carrying only what changed: the stored task fills the rest.
        apply({{"kkt_task", rows({QJsonObject{{"uuid", "k-1"},
                                              {"status", incomingStatus},
                                              {"updated_at", stored.updated_at + timeShift},
                                              {"type", stored.type},
                                              {"name", stored.name},
                                              {"body", stored.body},
                                              {"terminal_user_id", stored.terminal_user_id}}})}});
        const QList<KktTask> tasks = readAll<KktTask>("SELECT * FROM kkt_task");
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().status, result);
        QCOMPARE(assigned.size(), storedStatus.isEmpty() ? 1 : 0);
        if (!storedStatus.isEmpty())
            QCOMPARE(tasks.first().kkt_uuid, stored.kkt_uuid);
    }

    void printerTaskForOtherTerminalNotReported()
    {
        m_updater->setTerminalUserId(3);
        QSignalSpy assigned(m_updater.get(), &EntitiesUpdater::printerTasksAssigned);
        QSignalSpy announced(m_updater.get(), &EntitiesUpdater::tablesChanged);
        const auto task = [](const char *uuid, int user) {
            return QJsonObject{{"uuid", uuid}, {"status", "new"}, {"name", "n"}, {"body", "{}"},
                               {"terminal_user_id", user}, {"updated_at", 1}};
        };
        apply({{"printer_task", rows({task("p-1", 3), task("p-2", 4)})}});
        QCOMPARE(readAll<PrinterTask>("SELECT * FROM printer_task").size(), 2);
        QCOMPARE(assigned.size(), 1);
        const QList<PrinterTask> mine = assigned.first().first().value<QList<PrinterTask>>();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.first().uuid, QStringLiteral("p-1"));
        QCOMPARE(announced.first().first().value<QSet<QString>>(), QSet<QString>{"printer_task"});
    }

    // With the environment, tasks are this terminal's when they name the user
    // id of its terminal configuration.
    void tasksAreAssignedByTheTerminalConfiguration()
    {
        AppEnv env;
        env.terminalConfig.set(TermianlConfig(QJsonObject{{"user_id", 9}}));
        EntitiesUpdater updater(&env, m_logic.get());
        QSignalSpy assigned(&updater, &EntitiesUpdater::printerTasksAssigned);
        const auto task = [](const char *uuid, int user) {
            return QJsonObject{{"uuid", uuid}, {"status", "new"}, {"name", "n"}, {"body", "{}"},
                               {"terminal_user_id", user}, {"updated_at", 1}};
        };
        awaitFuture(updater.update({{"printer_task", rows({task("p-9", 9), task("p-0", 0)})}}));
        QCOMPARE(assigned.size(), 1);
        const QList<PrinterTask> mine = assigned.first().first().value<QList<PrinterTask>>();
        QCOMPARE(mine.size(), 1);
        QCOMPARE(mine.first().uuid, QStringLiteral("p-9"));
    }

    // A uuid or other key longer than any record's is refused with one log line;
    // the other rows of the table are written.
    void overlongKeysAreRefused()
    {
        LogCapture log;
        const QString longKey(EntitiesUpdater::MaxKeyLength + 1, QLatin1Char('k'));
        const QString longest(EntitiesUpdater::MaxKeyLength, QLatin1Char('l'));
        const auto order = [](const QString &uuid, const QString &shift) {
            return QJsonObject{{"uuid", uuid}, {"shift_uuid", shift}, {"updated_at", 5}};
        };
        const QJsonObject applied = awaitFuture(m_updater->merge(
            {{"order", rows({order(longKey, "s"), order("o-1", longKey), order(longest, "s")})}}));
        QCOMPARE(orders().size(), 1);
        QCOMPARE(orders().first().uuid, longest);
        QCOMPARE(log.matching(QStringLiteral("longer than 64 characters")).size(), 2);
        for (const auto &record : log.matching(QStringLiteral("longer than 64 characters")))
            QVERIFY(!record.message.contains(longKey));
        QCOMPARE(applied.value("order").toArray().size(), 1);
    }

    // Menu items are updated, never created; the menu model is asked to reload.
    void menuRowsUpdateStoredItemsOnly()
    {
        Menu stored = filledEntity<Menu>("m-1");
        EntityRepo::insertAsGiven(stored).waitForFinished();
        QSignalSpy reload(m_updater.get(), &EntitiesUpdater::modelUpdateRequested);
        apply({{"menu", rows({QJsonObject{{"uuid", "m-1"}, {"updated_at", stored.updated_at}, {"is_stopped", true},
                                          {"stopped_comment", "нет в наличии"}},
                              QJsonObject{{"uuid", "m-2"}, {"updated_at", 1}, {"name", "new"}}})}});
        const QList<Menu> menus = readAll<Menu>("SELECT * FROM menu");
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first().stopped_comment, QStringLiteral("нет в наличии"));
        QCOMPARE(menus.first().name, stored.name);
        QCOMPARE(reload.size(), 1);
        QCOMPARE(reload.first().first().toString(), QStringLiteral("menu"));

        // A row the table refuses (a required time sent as null) is logged; the next row still applies.
        Menu second = filledEntity<Menu>("m-3");
        second.id = 2; // the menu table is keyed by id
        EntityRepo::insertAsGiven(second).waitForFinished();
        LogCapture log;
        apply({{"menu", rows({QJsonObject{{"uuid", "m-1"}, {"updated_at", stored.updated_at}, {"created_at", QJsonValue::Null}},
                              QJsonObject{{"uuid", "m-3"}, {"updated_at", second.updated_at}, {"name", "renamed"}}})}});
        QCOMPARE(log.matching(QStringLiteral("updateMenu menu m-1: ")).size(), 1);
        QCOMPARE(readAll<Menu>("SELECT * FROM menu WHERE uuid = 'm-3'").first().name, QStringLiteral("renamed"));
        QCOMPARE(readAll<Menu>("SELECT * FROM menu WHERE uuid = 'm-1'").first().created_at, stored.created_at);
        QCOMPARE(reload.size(), 2);

        // Menu rows are not folded: a second row of the same item is laid over the first.
        apply({{"menu", rows({QJsonObject{{"uuid", "m-3"}, {"updated_at", second.updated_at}, {"name", "first"}},
                              QJsonObject{{"uuid", "m-3"}, {"updated_at", second.updated_at}, {"icon", "second"}}})}});
        const Menu both = readAll<Menu>("SELECT * FROM menu WHERE uuid = 'm-3'").first();
        QCOMPARE(both.name, QStringLiteral("first"));
        QCOMPARE(both.icon, QStringLiteral("second"));

        // Rows with every field: the stored item takes the whole row (a null
        // icon clears the stored one), an item not stored is still not created.
        Menu whole;
        whole.uuid = QStringLiteral("m-3");
        whole.id = 2;
        whole.name = QStringLiteral("whole");
        whole.price = 250;
        whole.is_stopped = true;
        whole.created_at = second.created_at;
        whole.updated_at = second.updated_at + 1;
        Menu unknown = whole;
        unknown.uuid = QStringLiteral("m-9");
        unknown.id = 9;
        apply({{"menu", rows({whole.toJson(), unknown.toJson()})}});
        QCOMPARE(readAll<Menu>("SELECT * FROM menu WHERE uuid = 'm-3'").first().toJson(), whole.toJson());
        QCOMPARE(m_db->scalar("SELECT count(*) FROM menu WHERE uuid = 'm-9'").toInt(), 0);
    }

    void emptyAndUnknownTables()
    {
        QSignalSpy announced(m_updater.get(), &EntitiesUpdater::tablesChanged);
        QSignalSpy env(m_updater.get(), &EntitiesUpdater::updateEnvEntity);
        QSignalSpy backSync(m_updater.get(), &EntitiesUpdater::needBackSync);
        const QJsonObject changes{{"order", QJsonArray()}, {"hall", rows({QJsonObject{{"uuid", "h"}}})}};
        apply(changes);
        QCOMPARE(announced.size(), 0);
        QCOMPARE(env.size(), 0);
        QCOMPARE(backSync.size(), 1);
        QCOMPARE(backSync.first().first().toJsonObject(), changes);

        apply({{"order", rows({QJsonObject{{"uuid", "o"}}})}});
        QCOMPARE(env.size(), 1);
        QCOMPARE(env.first().first().toString(), QStringLiteral("order"));
    }

    // With the environment, shift rows follow the shift rules: a newly opened
    // general shift replaces a closed one and is announced as opened; while the
    // current one is open another stored general shift is left alone, and the
    // row that closes the current one is merged and announced as closed.
    void generalShiftOpensAndCloses()
    {
        AppEnv env;
        EntitiesUpdater updater(&env, m_logic.get());
        QSignalSpy opened(&updater, &EntitiesUpdater::generalShiftOpen);
        QSignalSpy closed(&updater, &EntitiesUpdater::generealShiftClose);
        QSignalSpy envEntity(&updater, &EntitiesUpdater::updateEnvEntity);
        auto shiftRow = [](const char *uuid, const char *type, qint64 closedAt, qint64 updatedAt) {
            return QJsonObject{{"uuid", uuid}, {"type", type}, {"number", 3}, {"created_at", 50},
                               {"closed_at", closedAt}, {"updated_at", updatedAt}, {"closed_comment", "до"}};
        };
        auto storedShift = [](const QString &uuid) {
            return readAll<Shift>(QStringLiteral("SELECT * FROM shift WHERE uuid = '%1'").arg(uuid));
        };

        // The environment holds the shift once the pass is done: its value is
        // stored at once from the pass's thread.
        awaitFuture(updater.update({{"shift", rows({shiftRow("g1", "general", 0, 60)})}}));
        QCOMPARE(env.generalShift.get().uuidValue(), QStringLiteral("g1"));
        // The shift list shows it as a shift opened here.
        QTRY_COMPARE(env.shiftModel.shiftByUuid(QStringLiteral("g1")).uuidValue(), QStringLiteral("g1"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(envEntity.last().first().toString(), QStringLiteral("shift"));

        // Another general shift, older and already stored, is left alone while g1 is open.
        Shift other;
        other.fromJson(shiftRow("g0", "general", 40, 40));
        other.created_at = 30;
        EntityRepo::insertAsGiven(other).waitForFinished();
        awaitFuture(updater.update({{"shift", rows({shiftRow("g0", "general", 0, 70)})}}));
        QCOMPARE(storedShift("g0").first().closed_at, qint64(40));

        // The row closing g1 carries only some fields: the stored ones stay.
        awaitFuture(updater.update(
            {{"shift", rows({QJsonObject{{"uuid", "g1"}, {"type", "general"}, {"closed_at", 90}, {"updated_at", 90}}})}}));
        QCOMPARE(storedShift("g1").first().closed_comment, QStringLiteral("до"));
        QCOMPARE(env.generalShift.get().closed_at, qint64(90));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(opened.size(), 1);

        // A personal shift not stored yet is written.
        awaitFuture(updater.update({{"shift", rows({shiftRow("p1", "personal", 0, 80)})}}));
        QCOMPARE(storedShift("p1").size(), 1);
    }

    // A pass shows its shifts (the environment, the shift list) only once it
    // is committed: a pass rolled back after writing a shift leaves the
    // environment with the stored shift. A later table refusing the whole
    // transaction rolls the pass back here.
    void shiftsShowOnlyAfterTheCommit()
    {
        AppEnv env;
        EntitiesUpdater updater(&env, m_logic.get());
        QSignalSpy closed(&updater, &EntitiesUpdater::generealShiftClose);
        Shift open;
        open.fromJson(QJsonObject{{"uuid", "g1"}, {"type", "general"}, {"number", 1}, {"created_at", 50},
                                  {"closed_at", 0}, {"updated_at", 50}});
        EntityRepo::insertAsGiven(open).waitForFinished();
        env.generalShift.set(open);
        const QJsonObject closing{
            {"shift", rows({QJsonObject{{"uuid", "g1"}, {"type", "general"}, {"closed_at", 90}, {"updated_at", 90}}})},
            {"shift_transaction", rows({QJsonObject{{"uuid", "t-1"}, {"shift_uuid", "g1"}, {"updated_at", 90}}})}};

        QVERIFY(QSqlQuery(m_db->service().database())
                    .exec("CREATE TRIGGER refuse_pass BEFORE INSERT ON shift_transaction "
                          "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
        QFuture<void> refused = updater.update(closing);
        QVERIFY_THROWS_EXCEPTION(AppException, awaitFuture(refused));
        // A negative check: nothing of the rolled-back pass reaches the shift list later.
        QTest::qWait(20);
        QCOMPARE(readAll<Shift>(QStringLiteral("SELECT * FROM shift WHERE uuid = 'g1'")).first().closed_at, 0);
        QVERIFY(env.generalShift.get().isOpen());
        QVERIFY(!env.shiftModel.shiftByUuid(QStringLiteral("g1")).isValid());
        QCOMPARE(closed.size(), 0);

        // Committed, the same pass shows the closed shift.
        QVERIFY(QSqlQuery(m_db->service().database()).exec("DROP TRIGGER refuse_pass"));
        awaitFuture(updater.update(closing));
        QTRY_COMPARE(env.generalShift.get().closed_at, qint64(90));
        QTRY_COMPARE(env.shiftModel.shiftByUuid(QStringLiteral("g1")).closed_at, qint64(90));
        QCOMPARE(closed.size(), 1);
    }

    // A rule typed on every order of a pass larger than one read of orders
    // (three of them: 500, 500, 201 orders) reaches the lines of each order,
    // whatever the order's length and that of the order read before it:
    // 10 % of each line's price (1000, 2000, 3000 a line, one to three lines).
    void aRuleReachesEveryOrderOfALargePass()
    {
        constexpr int orders = 1201;
        constexpr qint64 storedAt = 1700000000;
        QList<Order> storedOrders;
        QList<Receipt> storedReceipts;
        QList<ReceiptItem> storedLines;
        QHash<QString, int> priceOf;
        for (int o = 0; o < orders; ++o) {
            Order order;
            order.uuid = QStringLiteral("o-%1").arg(o, 5, 10, QLatin1Char('0'));
            order.number = QString::number(o + 1);
            order.status = QStringLiteral("created");
            order.created_at = storedAt;
            order.updated_at = storedAt;
            storedOrders << order;
            Receipt receipt;
            receipt.uuid = order.uuid + QStringLiteral("-r");
            receipt.order_uuid = order.uuid;
            receipt.type = QStringLiteral("full");
            receipt.created_at = storedAt;
            receipt.updated_at = storedAt;
            storedReceipts << receipt;
            for (int l = 0; l < 1 + (o * 7) % 3; ++l) {
                ReceiptItem line;
                line.uuid = QStringLiteral("%1-i%2").arg(order.uuid).arg(l);
                line.receipt_uuid = receipt.uuid;
                line.menu_id = l + 1;
                line.menu_price = line.price = line.total = 1000 * (l + 1);
                line.quantity = 1;
                line.created_at = storedAt;
                line.updated_at = storedAt;
                storedLines << line;
                priceOf.insert(line.uuid, 1000 * (l + 1));
            }
        }
        EntityRepo::insertAsGiven(storedOrders).waitForFinished();
        EntityRepo::insertAsGiven(storedReceipts).waitForFinished();
        EntityRepo::insertAsGiven(storedLines).waitForFinished();
        QJsonArray typed;
        for (Order order : std::as_const(storedOrders)) {
            order.discount_base_percent = 1000;
            order.discount_rule_at = storedAt + 10;
            order.updated_at = storedAt + 10;
            typed.append(order.toJson());
        }
        apply({{"order", typed}});

        const QList<ReceiptItem> lines = readAll<ReceiptItem>("SELECT * FROM receipt_item");
        QCOMPARE(lines.size(), priceOf.size());
        for (const ReceiptItem &line : lines) {
            const int price = priceOf.value(line.uuid);
            QCOMPARE(line.discount_receipt, price / 10);
            QCOMPARE(qlonglong(line.total), qlonglong(price - price / 10));
        }
    }

    // A recipe change row lays itself over the live change of its item with the
    // same uuid when it is a later version; an older one leaves it.
    void recipeChangesTakeTheIncomingRow()
    {
        ReceiptItemRecipeChange live = filledEntity<ReceiptItemRecipeChange>(QStringLiteral("c1"));
        live.receipt_item_uuid = QStringLiteral("i1");
        live.deleted_at = 0;
        live.updated_at = 500;
        EntityRepo::insertAsGiven(live).waitForFinished();
        QSignalSpy announced(m_updater.get(), &EntitiesUpdater::tablesChanged);
        apply({{"receipt_item_recipe_change",
                rows({QJsonObject{{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"step_quantity", 2.5},
                                  {"updated_at", 10}}})}});
        QCOMPARE(readAll<ReceiptItemRecipeChange>(QStringLiteral("SELECT * FROM receipt_item_recipe_change"))
                     .first()
                     .updated_at,
                 qint64(500));
        apply({{"receipt_item_recipe_change",
                rows({QJsonObject{{"uuid", "c1"}, {"receipt_item_uuid", "i1"}, {"step_quantity", 2.5},
                                  {"updated_at", 501}}})}});
        const QList<ReceiptItemRecipeChange> all =
            readAll<ReceiptItemRecipeChange>(QStringLiteral("SELECT * FROM receipt_item_recipe_change"));
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().step_quantity, 2.5);
        QCOMPARE(all.first().updated_at, qint64(501));
        QCOMPARE(all.first().recipe_change_to_id, live.recipe_change_to_id);
        QCOMPARE(announced.size(), 2);
    }

private:
    template <typename T>
    static void mergeCase(EntitiesUpdater &updater, const char *field)
    {
        const QString uuid = QStringLiteral("x'); DELETE FROM `%1`; --").arg(T().tableName());
        const T stored = filledEntity<T>(uuid);
        EntityRepo::insertAsGiven(stored).waitForFinished();
        const qint64 later = stored.updatedAtValue() + 1;
        const QString value = QStringLiteral("it's \"%1\" ?");
        updater.update({{T().tableName(), rows({QJsonObject{{"uuid", uuid}, {"updated_at", later}, {field, value}}})}})
            .waitForFinished();
        const QList<T> all = readAll<T>(QStringLiteral("SELECT * FROM `%1`").arg(T().tableName()));
        QCOMPARE(all.size(), 1);
        QJsonObject expected = stored.toJson();
        expected.insert(QLatin1String(field), value);
        expected.insert("updated_at", later);
        QCOMPARE(all.first().toJson(), expected);
    }
};

KV_TEST_GUILESS_MAIN(TestEntitiesUpdater)
#include "tst_entitiesupdater.moc"
