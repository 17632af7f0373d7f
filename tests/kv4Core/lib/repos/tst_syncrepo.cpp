/*
 * SyncRepo keeps rows waiting for delivery in two tables of the same shape, sync and http_sync,
 * each with its own insert and mark-as-sent calls. Cases that apply to both take the table name
 * from bothTables() and choose the matching call. Each case starts on a new migrated database from
 * init(), and results are read by plain SQL through rowsOf(), not through the repo under test.
 * Failures arrive in the returned futures, so every call is waited on before the tables are read.
 */
#include "futurewait.h"
#include "repos/syncrepo.h"
#include "shared/dbexception.h"
#include "shared/recordturn.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QTest>

namespace {

// The entity uuid is derived from the uuid, "u1" giving "e-u1", so the two always differ and a
// mix-up of the columns would show. The id is left unset because the table assigns it.
Sync makeRow(const QString &uuid, const QString &name, const QJsonObject &body, bool sent = false,
             int updatedBy = 0, qint64 updatedAt = 1700000000)
{
    Sync row;
    row.uuid = uuid;
    row.entity_uuid = QStringLiteral("e-") + uuid;
    row.name = name;
    row.body = body;
    row.is_sync = sent;
    row.updated_by = updatedBy;
    row.updated_at = updatedAt;
    return row;
}

// Shared by the _data functions; a case that uses it must fetch the column under the name "table".
void bothTables()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("sync") << "sync";
    QTest::newRow("http_sync") << "http_sync";
}

} // namespace

class TestSyncRepo : public QObject
{
    Q_OBJECT
private:
    // Replaced for each case and each data row, so no rows carry over from one to the next.
    std::unique_ptr<TestDatabase> m_db;

    QList<Sync> rowsOf(const QString &table) const
    {
        QSqlQuery query(m_db->service().database());
        // The table name is put into the text because SQL cannot bind it; callers pass only the
        // two fixed names. qFatal is used because QVERIFY contains a bare return, which does not
        // compile in a function that returns a value. Ordering by id gives the rows in the order
        // they were inserted.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
            qFatal("select failed");
        return Sync::readAll(query);
    }

    QStringList sentUuids(const QString &table) const
    {
        QStringList uuids;
        for (const Sync &row : rowsOf(table)) {
            if (row.is_sync)
                uuids << row.uuid;
        }
        return uuids;
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
    }
    void cleanup() { m_db.reset(); }

    // Every value lands unchanged in its own column, texts that look like SQL
    // or placeholders included; the body is stored as compact JSON.
    void insertStoresRowsUnchanged_data() { bothTables(); }
    void insertStoresRowsUnchanged()
    {
        QFETCH(QString, table);
        // The "%1" and "%2" would be replaced if the body were put into the statement with
        // QString::arg, and the quote would end an SQL literal. The number and the nested object
        // check that JSON types survive.
        const QJsonObject tricky{{"comment", "it's %1 and %2"}, {"n", 5}, {"nested", QJsonObject{{"a", "b"}}}};
        // The two rows differ in every field, including the sent flag and the user id, so a value
        // landing in the wrong row or column is noticed.
        const QList<Sync> rows{
            makeRow("u1", "order", tricky, false, 0, 1700000001),
            makeRow("x', 'y'); DROP TABLE sync; --", "receipt_item", {{"k", "v"}}, true, 42, 1700000002),
        };
        QVERIFY(failureText(table == QLatin1String("sync") ? SyncRepo::insert(rows)
                                                         : SyncRepo::insertHttpSync(rows))
                    .isEmpty());

        const QList<Sync> stored = rowsOf(table);
        QCOMPARE(stored.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(stored[i].isValid());
            QCOMPARE(stored[i].uuid, rows[i].uuid);
            QCOMPARE(stored[i].entity_uuid, rows[i].entity_uuid);
            QCOMPARE(stored[i].name, rows[i].name);
            QCOMPARE(stored[i].body, rows[i].body);
            QCOMPARE(stored[i].is_sync, rows[i].is_sync);
            QCOMPARE(stored[i].updated_by, rows[i].updated_by);
            QCOMPARE(stored[i].updated_at, rows[i].updated_at);
        }
        // Ids grow in list order, which is what makes ORDER BY id in rowsOf() a reliable order.
        QVERIFY(stored[1].id > stored[0].id);
        // The raw column text is compared here, because reading the body back as an object would
        // hide differences in spacing.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT body FROM %1 WHERE uuid = 'u1'").arg(table)).toString(),
                 QString::fromUtf8(QJsonDocument(tricky).toJson(QJsonDocument::Compact)));
        // Numbers are numbers, and a user id of 0 is 0, not NULL.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(updated_by) || typeof(updated_at) || "
                                             "typeof(is_sync) FROM %1 WHERE uuid = 'u1'")
                                  .arg(table))
                     .toString(),
                 QStringLiteral("integerintegerinteger"));
    }

    // One statement: when one row breaks a constraint, no row is stored.
    void insertIsAllOrNothing()
    {
        Sync broken = makeRow("u2", "order", {});
        // A null QString is bound as SQL NULL, which the column refuses; an empty but non-null
        // string would be a different value. The valid row stands first in the list, so a partial
        // write would leave it behind.
        broken.entity_uuid = QString();
        const QString failure = failureText(SyncRepo::insert({makeRow("u1", "order", {}), broken}));
        QVERIFY(!failure.isEmpty());
        QVERIFY(rowsOf("sync").isEmpty());
    }

    void emptyListsRunNothing()
    {
        // With both tables gone any statement would fail, so a future without an error means that
        // none was run.
        m_db->scalar(QStringLiteral("DROP TABLE sync"));
        m_db->scalar(QStringLiteral("DROP TABLE http_sync"));
        const QList<QFuture<void>> futures{SyncRepo::insert({}), SyncRepo::insertHttpSync({}),
                                           SyncRepo::synced({}), SyncRepo::httpSynced({})};
        for (const QFuture<void> &future : futures) {
            // Checked before anything waits on the future: an empty list gives one that is
            // finished already on return.
            QVERIFY(future.isFinished());
            QVERIFY(failureText(future).isEmpty());
        }
    }

    void syncedMarksOnlyTheGivenRows_data() { bothTables(); }
    void syncedMarksOnlyTheGivenRows()
    {
        QFETCH(QString, table);
        const bool journal = table == QLatin1String("sync");
        const QList<Sync> rows{makeRow("a", "order", {}), makeRow("b", "order", {}), makeRow("c", "order", {}),
                               makeRow("d'x", "order", {})};
        QVERIFY(failureText(journal ? SyncRepo::insert(rows) : SyncRepo::insertHttpSync(rows)).isEmpty());
        // "missing" matches no row and is not an error. The last text, if pasted into the
        // statement, would make its condition true for all rows and mark b and c as well; bound as
        // a value it matches nothing.
        const QList<QString> uuids{"a", "d'x", "missing", "c') OR ('1'='1"};
        QVERIFY(failureText(journal ? SyncRepo::synced(uuids) : SyncRepo::httpSynced(uuids)).isEmpty());
        QCOMPARE(sentUuids(table), (QStringList{"a", "d'x"}));
    }

    // More uuids than SQLite takes bound values in one statement.
    void syncedTakesLongLists()
    {
        QVERIFY(failureText(SyncRepo::insert({makeRow("first", "order", {}), makeRow("last", "order", {})})).isEmpty());
        // The list comes to 1 + 40000 + 1 = 40002 uuids. The two that exist stand at its ends, so
        // losing either the first or the last part of a split list would leave one of them
        // unmarked.
        QList<QString> uuids{QStringLiteral("first")};
        for (int i = 0; i < 40000; ++i)
            uuids << QStringLiteral("none-%1").arg(i);
        uuids << QStringLiteral("last");
        QVERIFY(failureText(SyncRepo::synced(uuids)).isEmpty());
        QCOMPARE(sentUuids("sync"), (QStringList{"first", "last"}));
    }

    void deleteOrderWithContentSyncsKeepsOtherAndSentRows()
    {
        QList<Sync> rows;
        // Five names, each unsent and sent, make 10 rows. The call deletes the unsent rows of the
        // first four names, so 6 remain; "shift" is not part of an order's content and keeps both.
        for (const char *name : {"order", "receipt", "receipt_item", "receipt_item_recipe_change", "shift"}) {
            rows << makeRow(QStringLiteral("unsent-") + name, name, {});
            rows << makeRow(QStringLiteral("sent-") + name, name, {}, true);
        }
        QVERIFY(failureText(SyncRepo::insert(rows)).isEmpty());
        // This row is unsent and named "order" as well, but it is in the other table, which the
        // call must leave alone.
        QVERIFY(failureText(SyncRepo::insertHttpSync({makeRow("http-order", "order", {})})).isEmpty());
        QVERIFY(failureText(SyncRepo::deleteOrderWithContentSyncs()).isEmpty());
        QStringList left;
        for (const Sync &row : rowsOf("sync"))
            left << row.uuid;
        QCOMPARE(left, (QStringList{"sent-order", "sent-receipt", "sent-receipt_item",
                                    "sent-receipt_item_recipe_change", "unsent-shift", "sent-shift"}));
        QCOMPARE(rowsOf("http_sync").size(), 1);
    }

    // A removal drops, with the record's turn in hand, what is still to be
    // delivered about it (unsent and held, of every resource), keeps what was
    // sent or superseded and other records' rows, and says whether a call
    // about it has reached the back office. Without the turn it deletes
    // nothing and fails.
    void removalsDropWhatIsStillToBeDeliveredWithTheTurn()
    {
        // Values are prepared for a raw INSERT because Sync::is_sync is a bool and cannot carry
        // the states used here: 0 unsent, 1 sent, 2 superseded, 3 held.
        const auto row = [](const char *uuid, const char *entity, const char *name, int state) {
            Sync r = makeRow(QLatin1String(uuid), QLatin1String(name), {});
            r.entity_uuid = QLatin1String(entity);
            return QVariantList{r.uuid, r.entity_uuid, r.name, state};
        };
        const QList<QVariantList> rows{row("unsent", "o-1", "orders", 0), row("held", "o-1", "warehouse_invoice", 3),
                                       row("sent", "o-1", "orders", 1), row("other", "o-2", "orders", 0)};
        for (const QString table : {QStringLiteral("sync"), QStringLiteral("http_sync")})
            for (const QVariantList &values : rows)
                m_db->scalar(QStringLiteral("INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync) VALUES (?, ?, ?, '{}', ?)")
                                 .arg(table),
                             values);
        // Only sync gets these two rows named "order", so it starts with 6 rows and http_sync with
        // 4.
        m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync) "
                                    "VALUES ('o-held', 'o-1', 'order', '{}', 3), ('o-superseded', 'o-1', 'order', '{}', 2)"));
        m_db->scalar(QStringLiteral("INSERT INTO `order` (uuid, shift_uuid) VALUES ('o-1', 's')"));
        const auto left = [this](const QString &table) {
            QStringList uuids;
            for (const Sync &r : rowsOf(table))
                uuids << r.uuid;
            return uuids;
        };

        // A default-constructed turn holds no record. Both calls must report a failure, and the
        // counts of 4 and 6 must stay as they were.
        const RecordTurn notHeld;
        QVERIFY(!failureText(SyncRepo::forgetHttpCalls(notHeld)).isEmpty());
        QVERIFY(!failureText(SyncRepo::forgetOrderSyncs(notHeld)).isEmpty());
        QCOMPARE(left("http_sync").size(), 4);
        QCOMPARE(left("sync").size(), 6);

        // The turn also names the record: the calls below receive no uuid and work on o-1 because
        // this turn was taken for it.
        const RecordTurn turn = RecordTurn::tryTake(QStringLiteral("o-1"));
        QVERIFY(turn.held());
        // "unsent" and "held" are deleted although their names differ, since http rows are chosen
        // by record and state. The answer is true because the row "sent" shows that a call about
        // o-1 went out.
        QCOMPARE(awaitFuture(SyncRepo::forgetHttpCalls(turn)), true);
        QCOMPARE(left("http_sync"), (QStringList{"sent", "other"}));
        // Nothing is left to delete, yet the answer is still true: it depends on the sent row that
        // was kept, not on how many rows this call removed.
        QCOMPARE(awaitFuture(SyncRepo::forgetHttpCalls(turn)), true);
        QVERIFY(failureText(SyncRepo::forgetOrderSyncs(turn)).isEmpty());
        // The order's own rows go; rows of other tables about the same uuid are not the order's.
        QCOMPARE(left("sync"), (QStringList{"unsent", "held", "sent", "other", "o-superseded"}));

        // Taken while the turn for o-1 is still held: turns of different records do not block each
        // other.
        const RecordTurn other = RecordTurn::tryTake(QStringLiteral("o-2"));
        // The only row about o-2 was unsent. It is deleted, and with no sent row for that record
        // the answer is false.
        QCOMPARE(awaitFuture(SyncRepo::forgetHttpCalls(other)), false);
        QCOMPARE(left("http_sync"), QStringList{"sent"});
    }

    void failuresArriveAsDatabaseExceptions()
    {
        m_db->scalar(QStringLiteral("DROP TABLE sync"));
        // The calls themselves do not throw; the exception is stored in the future and appears
        // when it is waited on.
        const QList<QFuture<void>> futures{SyncRepo::insert({makeRow("a", "order", {})}),
                                           SyncRepo::synced({"a"}), SyncRepo::deleteOrderWithContentSyncs()};
        for (QFuture<void> future : futures) {
            QVERIFY(failsWith<DBException>(future));
        }
    }

    void readsRowsBack()
    {
        QVERIFY(!Sync().isValid());
        QCOMPARE(Sync().tableName(), QStringLiteral("sync"));
        // Row j has a body that is not JSON and NULLs in its number columns. Row k has valid JSON
        // that is an array, where an object is expected.
        m_db->scalar(QStringLiteral("INSERT INTO sync (uuid, entity_uuid, name, body, is_sync, updated_by, "
                                    "updated_at) VALUES ('j', 'e', 'order', 'not json', 0, NULL, NULL), "
                                    "('k', 'e', 'order', '[1,2]', 1, 3, 4)"));
        const QList<Sync> rows = rowsOf("sync");
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].isValid());
        // A body that cannot be read as an object becomes an empty one and does not make the row
        // invalid, so one bad body does not stop the remaining rows from being read.
        QVERIFY(rows[0].body.isEmpty());
        // NULL is read as 0, so after loading it can no longer be told from a stored user id of 0.
        QCOMPARE(rows[0].updated_by, 0);
        QVERIFY(rows[1].body.isEmpty());
        QVERIFY(rows[1].is_sync);
        QCOMPARE(rows[1].updated_at, qint64(4));
    }
};

KV_TEST_GUILESS_MAIN(TestSyncRepo)
#include "tst_syncrepo.moc"
