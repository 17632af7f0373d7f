/*
 * Checks how SyncModel writes, counts, reads and purges the two journal tables, sync and
 * http_sync, against a migrated test database built anew for each test. A row's is_sync gives its
 * state: 0 waits, 1 is sent, 2 is superseded and 3 is held, and the count shown is the rows in
 * state 0 or 3 of both tables together. Tests seed rows with plain SQL or through the model, await
 * the returned future, then compare the stored rows, the count and the recorded inserted signals.
 * Rows written by plain SQL reach the count only at the model's next recount, so such tests call
 * update or another change first. The read of what goes next is compared with a simpler reference
 * statement after scripted and pseudo-random changes.
 */
#include "entities/syncentity.h"
#include "entities/syncentityv2.h"
#include "entities/order.h"
#include "futurewait.h"
#include "heldclock.h"
#include "logcapture.h"
#include "scopedtasks.h"
#include "models/syncmodel/syncmodel.h"
#include "repos/entityrepo.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <tuple>

// A replicated record of the generic kind, as the flows journal them.
class TestNote : public SyncEntityV2Of<TestNote>
{
    Q_GADGET
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int guests MEMBER guests)
public:
    QString comment;
    QString status;
    // A note whose guests were never set has no guests key in its journal body, not a key with the
    // value 0.
    int guests = 0;

    QString tableName() const override { return QStringLiteral("test_note"); }
    // The setters mark the field they change, and the journal body holds just the marked fields
    // plus uuid and the two times. Assigning the member directly stores the value without marking
    // it.
    void setComment(const QString &v) { comment = v; markChanged("comment"); }
    void setStatus(const QString &v) { status = v; markChanged("status"); }
    void setGuests(int v) { guests = v; markChanged("guests"); }
};

// A replicated record whose conversions are written by hand.
class TestTag : public SyncEntity
{
public:
    QString label;
    int weight = 0;

    QString tableName() const override { return QStringLiteral("test_tag"); }
    // Left empty because the tag is only journaled here: no test reads it back, and init creates
    // no test_tag table.
    void fromSqlQuery(QSqlQuery &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override { return {"uuid", "label", "weight"}; }
    QVariantList bindValues() const override { return {uuid, bindValue(label), bindValue(weight)}; }
    // Gives all three fields whether or not they were set. The journal body of a hand-written
    // record must equal this object, unlike a TestNote, which journals only its marked fields.
    QJsonObject toJson() const override
    {
        return {{"uuid", uuid}, {"label", jsonValue(label)}, {"weight", jsonValue(weight)}};
    }
    void fromJson(const QJsonObject &json) override
    {
        uuid = json.value("uuid").toString();
        label = json.value("label").toString();
        weight = json.value("weight").toInt();
    }
};

namespace {

TestNote note(const QString &uuid)
{
    TestNote n;
    n.setUuid(uuid);
    n.setCreatedAt(100);
    n.setUpdatedAt(200);
    // Assigned past the setter, so nothing is marked here. The setComment below replaces the
    // value, and the journal must carry that later one.
    n.comment = QStringLiteral("unchanged");
    n.setStatus(QStringLiteral("ready"));
    // The quote and the %1 would be damaged if the body were spliced into SQL text or passed
    // through a QString::arg chain, so reading it back unchanged shows it was kept whole.
    n.setComment(QStringLiteral("it's %1"));
    return n;
}

// The stamps differ on purpose from what the model would give: user 9 instead of the test's 7, and
// second 1234 instead of the current time. A row that was stamped again on its way to the table
// would show it.
Sync prepared(const QString &uuid, const QString &entityUuid, const QString &name = QStringLiteral("max_logs"))
{
    Sync row;
    row.uuid = uuid;
    row.entity_uuid = entityUuid;
    row.name = name;
    row.body = {{"uuid", entityUuid}, {"type_operation", "post"}};
    row.updated_by = 9;
    row.updated_at = 1234;
    return row;
}

// Supplies the http column to tests that run once per journal. A test using it picks the table
// name or the model call from the flag itself.
void bothTables()
{
    QTest::addColumn<bool>("http");
    QTest::newRow("sync") << false;
    QTest::newRow("http_sync") << true;
}

} // namespace

// The test runs on the main thread, where the model lives: awaiting a future
// (failureText, awaitFuture) also applies the count changes and delivers the
// signals queued to that thread.
class TestSyncModel : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    // Declared after the database so that it is destroyed first, the same order cleanup follows.
    std::unique_ptr<SyncModel> m_model;
    // Read by the model through the callback given in init, so a test can change the user after
    // the model is built.
    int m_userId = 7;
    // What the receivers on the main thread saw of each `inserted`.
    QList<QList<Sync>> m_announced;
    // Filled inside the receiver, so it tells whether the count had already changed when the
    // signal arrived.
    QList<int> m_countAtAnnouncement;
    // Atomic because the directly connected receiver writes it on whichever thread emits, while
    // the test reads it on the main thread.
    std::atomic<QThread *> m_emittingThread{nullptr};

    // Rows come in id order, so for rows written one after another rows[0] is the first written.
    QList<Sync> rowsOf(const QString &table) const
    {
        QSqlQuery query(m_db->service().database());
        // A failure ends the run with qFatal because QVERIFY returns without a value and cannot be
        // used in a function that returns one. The other helpers that return a value do the same.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table)))
            qFatal("select failed");
        return Sync::readAll(query);
    }

    void exec(const QString &sql) { m_db->scalar(sql); }

    // `count` journal rows straight into a table; the first `sent` of them sent.
    void fill(const QString &table, int count, int sent, const QString &prefix)
    {
        // The rows are numbered from 1 after the prefix: fill("sync", 5, 2, "s") writes s1 to s5,
        // with s1 and s2 sent and s3 to s5 waiting. The first number is produced unconditionally,
        // so count must be at least 1. The rows share one record, name order and entity e, and the
        // model is not told of them.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                            "INSERT INTO %1 (uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                            "SELECT '%3' || i, 'e', 'order', '{}', i <= %4, 0, 0 FROM n")
                 .arg(table)
                 .arg(count)
                 .arg(prefix)
                 .arg(sent));
    }

    int count(const QString &sql) { return m_db->scalar(sql).toInt(); }

    // The binds are matched to the question marks by position, so their order must be that of the
    // statement. The uuids come back in the order the statement yields them, which makes a
    // comparison of two lists also a comparison of order.
    QStringList uuidsRead(const QString &sql, const QVariantList &binds)
    {
        QSqlQuery query(m_db->service().database());
        if (!query.prepare(sql))
            qFatal("prepare failed: %s", qPrintable(query.lastError().text()));
        for (const QVariant &bind : binds)
            query.addBindValue(bind);
        if (!query.exec())
            qFatal("read failed: %s", qPrintable(query.lastError().text()));
        QStringList read;
        while (query.next())
            read << query.value(QStringLiteral("uuid")).toString();
        return read;
    }

    // One change of a journal, as the journal's writers make it: "add uuid
    // record state", "addAt id uuid record state", "hold uuid", "send uuid",
    // "supersede record", "remove uuid", "forget record", "move uuid record";
    // a record is "name/entity", or an entity of "order".
    void journalStep(const QString &table, const QStringList &step)
    {
        const bool http = table == QLatin1String("http_sync");
        // Returns the name first and the entity second: client/A becomes client and A, while a
        // plain A becomes order and A.
        const auto recordOf = [](const QString &token) {
            const QStringList parts = token.split(QLatin1Char('/'));
            return parts.size() == 2 ? parts : QStringList{QStringLiteral("order"), token};
        };
        // Writes past the model, as other writers of the journal would, so the count shown is
        // stale until countDiffers asks for a new one.
        const auto run = [this](const QString &sql, const QVariantList &binds) {
            QSqlQuery query(m_db->service().database());
            query.prepare(sql);
            for (const QVariant &bind : binds)
                query.addBindValue(bind);
            if (!query.exec())
                qFatal("%s failed: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        };
        const QString op = step.at(0);
        if (op == QLatin1String("add") || op == QLatin1String("addAt")) {
            // The id of addAt moves the later tokens one place on. In "addAt 10 a2 A 0" the id is
            // token 1, the uuid 2, the record 3 and the state 4; in "add a2 A 0" they start with
            // the uuid at 1.
            const bool at = op == QLatin1String("addAt");
            const QStringList record = recordOf(step.at(at ? 3 : 2));
            // The column order is uuid, entity_uuid, name, so the record's second part is bound
            // before its first. An id, when given, goes in front to match the optional first
            // column.
            QVariantList binds{step.at(at ? 2 : 1), record.at(1), record.at(0), step.at(at ? 4 : 3).toInt()};
            if (at)
                binds.prepend(step.at(1).toLongLong());
            // For a plain add both optional pieces are empty and the table assigns the id. Giving
            // the id lets a test place a row before rows that already exist.
            run(QStringLiteral("INSERT INTO %1 (%2uuid, entity_uuid, name, body, is_sync, updated_by, updated_at) "
                               "VALUES (%3?, ?, ?, '{}', ?, 0, 0)")
                    .arg(table, at ? QStringLiteral("id, ") : QString(), at ? QStringLiteral("?, ") : QString()),
                binds);
        } else if (op == QLatin1String("hold")) {
            // Only a failure of the future counts. Its bool is not looked at, since the random
            // test also holds rows that have been sent or removed before.
            QFuture<bool> held = m_model->hold(table, step.at(1));
            if (!failureText(held).isEmpty())
                qFatal("hold failed");
        } else if (op == QLatin1String("send")) {
            if (!failureText(http ? m_model->httpSynced({step.at(1)}) : m_model->synced({step.at(1)})).isEmpty())
                qFatal("send failed");
        } else if (op == QLatin1String("supersede")) {
            // As a newer change of the record from elsewhere replaces the ones waiting.
            const QStringList record = recordOf(step.at(1));
            // Both waiting and held rows become superseded. With its held row gone from state 3,
            // the record no longer blocks rows added later.
            run(QStringLiteral("UPDATE %1 SET is_sync = 2 WHERE is_sync IN (0, 3) AND name = ? AND entity_uuid = ?")
                    .arg(table),
                {record.at(0), record.at(1)});
        } else if (op == QLatin1String("remove")) {
            run(QStringLiteral("DELETE FROM %1 WHERE uuid = ?").arg(table), {step.at(1)});
        } else if (op == QLatin1String("forget")) {
            const QStringList record = recordOf(step.at(1));
            // Sent and superseded rows of the record stay; only states 0 and 3 are deleted.
            run(QStringLiteral("DELETE FROM %1 WHERE is_sync IN (0, 3) AND name = ? AND entity_uuid = ?").arg(table),
                {record.at(0), record.at(1)});
        } else if (op == QLatin1String("move")) {
            const QStringList record = recordOf(step.at(2));
            // The state stays while the record changes, so moving a held row has to free the rows
            // of the record it leaves and block the later ones of the record it joins.
            run(QStringLiteral("UPDATE %1 SET name = ?, entity_uuid = ? WHERE uuid = ?").arg(table),
                {record.at(0), record.at(1), step.at(1)});
        } else {
            qFatal("unknown step %s", qPrintable(op));
        }
    }

    // Where the count staff see differs from the rows waiting, counted
    // afresh: empty when it agrees, also after a write made without the model.
    QString countDiffers()
    {
        // Taken from the rows themselves and not from the kept numbers in journal_waiting, so a
        // kept number that drifts from the rows shows up as a difference.
        const int rows = count(QStringLiteral("SELECT (SELECT COUNT(*) FROM sync WHERE is_sync IN (0, 3)) + "
                                              "(SELECT COUNT(*) FROM http_sync WHERE is_sync IN (0, 3))"));
        // The recount is needed first because most journal steps write past the model, leaving its
        // shown count at the value before the step.
        if (!failureText(m_model->update()).isEmpty())
            return QStringLiteral("the count failed");
        if (m_model->rowCount() != rows)
            return QStringLiteral("the count is %1 with %2 rows waiting").arg(m_model->rowCount()).arg(rows);
        return {};
    }

    // Where the read of what goes next differs from the statement it
    // replaced: empty when they agree for the ordinary read from several
    // places and for a retry's from several places, at several limits.
    QString nextReadDiffers(const QString &table)
    {
        // A row is left out when an older held row of the same name and entity exists, looking
        // only at held rows up to the third bind. Suppose rows 1 and 3 of one record are held. A
        // retry after 0 gives both, as no held row lies at or before 0; a retry after 1 leaves out
        // row 3, because row 1 blocks it.
        const QString reference =
            QStringLiteral("SELECT * FROM %1 s WHERE s.is_sync = ? AND s.id > ? AND NOT EXISTS (SELECT 1 FROM %1 h "
                           "WHERE h.is_sync = 3 AND h.id < s.id AND h.id <= ? AND h.name = s.name "
                           "AND h.entity_uuid = s.entity_uuid) ORDER BY s.id LIMIT ?")
                .arg(table);
        const qint64 last = count(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(table));
        // The places cover the start, points inside a small journal, the middle and the end. After
        // the last id both statements must give nothing.
        const QList<qint64> places{0, 1, 3, 37, 250, last / 2, last};
        // Limits 1, 2 and 7 cut the result short, so a wrong order or a row wrongly let in near
        // the front shows. 1000 is at least the number of rows these journals can reach, so that
        // read is not cut.
        for (const int limit : {1, 2, 7, 1000}) {
            for (const qint64 after : places) {
                const QVariantList ordinary = SyncModel::nextBinds(limit, SyncModel::NoRetry, after);
                const QStringList read = uuidsRead(SyncModel::nextStatement(table), ordinary);
                // With the largest qint64 as the upper bound, each older held row of the record
                // blocks, which is the rule of the ordinary read.
                const QStringList expected =
                    uuidsRead(reference, {0, after, std::numeric_limits<qint64>::max(), limit});
                if (read != expected)
                    return QStringLiteral("ordinary read after %1, limit %2: %3 instead of %4")
                        .arg(after)
                        .arg(limit)
                        .arg(read.join(QLatin1Char(',')), expected.join(QLatin1Char(',')));
                const QStringList retry =
                    uuidsRead(SyncModel::nextStatement(table, after), SyncModel::nextBinds(limit, after));
                // The retry reads held rows (state 3) past the place, and the same place bounds
                // the held rows that block. A record already found held at or before it is thus
                // skipped.
                const QStringList retryExpected = uuidsRead(reference, {3, after, after, limit});
                if (retry != retryExpected)
                    return QStringLiteral("retry after %1, limit %2: %3 instead of %4")
                        .arg(after)
                        .arg(limit)
                        .arg(retry.join(QLatin1Char(',')), retryExpected.join(QLatin1Char(',')));
            }
        }
        return {};
    }

    // Looks at signals already delivered to the main thread, so pending events must be processed
    // before the call. A failed check returns from this helper only: the test is marked failed,
    // but its next lines still run.
    void verifyNothingHappened(int countBefore)
    {
        QCOMPARE(m_model->rowCount(), countBefore);
        QVERIFY(m_announced.isEmpty());
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, so no row, count or recorded signal
    // carries over from one row to the next.
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        // The note's own table exists for the test that stores a record and its journal row in one
        // transaction. The other tests only journal notes.
        exec(QStringLiteral("CREATE TABLE test_note (comment TEXT, status TEXT, guests INTEGER, "
                            "uuid TEXT UNIQUE ON CONFLICT REPLACE, created_at INTEGER, updated_at INTEGER)"));
        m_userId = 7;
        m_model = std::make_unique<SyncModel>([this] { return m_userId; });
        m_announced.clear();
        m_countAtAnnouncement.clear();
        m_emittingThread = nullptr;
        // The context object lives on the main thread, so a signal emitted on a pool thread is
        // queued and reaches this receiver only when the main thread processes events.
        connect(m_model.get(), &SyncModel::inserted, this, [this](const QList<Sync> &rows) {
            m_announced << rows;
            m_countAtAnnouncement << m_model->rowCount();
        });
        // A direct connection runs in the emitting thread. A queued one would record the main
        // thread whichever thread had emitted.
        connect(m_model.get(), &SyncModel::inserted, m_model.get(),
                [this] { m_emittingThread = QThread::currentThread(); }, Qt::DirectConnection);
    }
    void cleanup()
    {
        // The model goes before the database it works on.
        m_model.reset();
        m_db.reset();
    }

    // Fixes the callable names and their order. Other tests call update, removeOldEntity and
    // removeHttpEntity by name, and the versions without an argument come from default arguments,
    // so dropping a default changes this list.
    void metaObject()
    {
        const QMetaObject &meta = SyncModel::staticMetaObject;
        QCOMPARE(meta.className(), "SyncModel");
        QCOMPARE(meta.superClass(), &EntityModel::staticMetaObject);
        QStringList methods;
        // Starting at methodOffset leaves out the methods inherited from the base models.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods, (QStringList{"inserted(QList<Sync>)", "update(QString)", "update()",
                                       "removeOldEntity(int)", "removeOldEntity()", "removeHttpEntity(QString)"}));
        QVERIFY(!m_model->data(m_model->index(0), Qt::DisplayRole).isValid());
    }

    // One row with the changed fields plus uuid and times; announced, after
    // the count change, from the thread that wrote it.
    void insertEntityJournalsItsChangedFields()
    {
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        // The seconds before and after bracket the stamp, so the check holds even when the insert
        // crosses into the next second.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(failureText(m_model->insert(note("n-1"))), QString());
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        const QList<Sync> rows = rowsOf("sync");
        QCOMPARE(rows.size(), 1);
        const Sync &row = rows[0];
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(row.uuid)
                    .hasMatch());
        QCOMPARE(row.entity_uuid, QStringLiteral("n-1"));
        QCOMPARE(row.name, QStringLiteral("test_note"));
        // The comment and status are there because their setters marked them, while guests was
        // never set and so is missing.
        QCOMPARE(row.body, (QJsonObject{{"comment", "it's %1"}, {"status", "ready"}, {"uuid", "n-1"},
                                        {"created_at", 100}, {"updated_at", 200}}));
        QCOMPARE(row.updated_by, 7);
        QVERIFY(row.updated_at >= before && row.updated_at <= after);
        QVERIFY(!row.is_sync);

        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(m_announced.size(), 1);
        QCOMPARE(m_countAtAnnouncement, QList<int>{1});
        const Sync &announced = m_announced[0].value(0);
        // The announced row carries no table id. A receiver that needs the stored row has to find
        // it by uuid.
        QCOMPARE(announced.id, qint64(0));
        QCOMPARE(announced.uuid, row.uuid);
        QCOMPARE(announced.body, row.body);
        QCOMPARE(announced.updated_at, row.updated_at);
        QVERIFY(m_emittingThread.load() != nullptr);
        QVERIFY(m_emittingThread.load() != QThread::currentThread());
    }

    // A journal row carries the second of its change: a versioned record's
    // stamp (which may pass a stored version of the same second), or the
    // version clock's second its change began in, also when the write crossed
    // into the next one. A kept row is cleared by that version.
    void journalRowsCarryTheSecondOfTheirChange_data()
    {
        QTest::addColumn<bool>("versioned");
        QTest::addColumn<bool>("inAChange");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("a note in a change that crossed a second") << false << true << qint64(1000);
        QTest::newRow("a note outside a change") << false << false << qint64(1001);
        QTest::newRow("an order stamped past a stored version") << true << true << qint64(1005);
    }
    void journalRowsCarryTheSecondOfTheirChange()
    {
        QFETCH(bool, versioned);
        QFETCH(bool, inAChange);
        QFETCH(qint64, expected);
        HeldClock clock(1000);
        std::optional<VersionClock::ChangeScope> change;
        // Opened only for the rows that need it, and kept open to the end of the test by the
        // optional that holds it.
        if (inAChange)
            change.emplace();
        // Must come after the scope has opened. The change then began at 1000 and writes at 1001:
        // a note inside it is stamped 1000, while one outside takes 1001.
        clock.set(1001);
        if (versioned) {
            Order order;
            order.setUuid(QStringLiteral("o-1"));
            order.setCreatedAt(900);
            // Ahead of the clock's 1001. The journal row must take 1005 from the record and
            // neither 1000 from the change nor 1001 from the clock.
            order.setUpdatedAt(1005);
            QCOMPARE(failureText(m_model->insert(order)), QString());
        } else {
            QCOMPARE(failureText(m_model->insert(note("n-1"))), QString());
        }
        const QList<Sync> rows = rowsOf("sync");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].updated_at, expected);
        QTRY_COMPARE(m_announced.size(), 1);
        QCOMPARE(m_announced[0].value(0).updated_at, expected);
    }

    void insertListJournalsOneRowPerEntity()
    {
        QList<TestNote> notes{note("a"), note("b"), note("c")};
        notes[1].setGuests(4);
        // Set after the model was built, so the zeros below also show that the user is not fixed
        // at construction.
        m_userId = 0;
        QCOMPARE(failureText(m_model->insert(notes)), QString());
        const QList<Sync> rows = rowsOf("sync");
        QCOMPARE(rows.size(), 3);
        QStringList entities, uuids;
        for (const Sync &row : rows) {
            entities << row.entity_uuid;
            uuids << row.uuid;
            QCOMPARE(row.updated_by, 0);
        }
        QCOMPARE(entities, (QStringList{"a", "b", "c"}));
        // A set drops duplicates, so a size of 3 means each journal row got its own uuid.
        QCOMPARE(QSet<QString>(uuids.begin(), uuids.end()).size(), 3);
        QCOMPARE(rows[1].body.value("guests").toInt(), 4);
        QVERIFY(!rows[0].body.contains("guests"));
        QCOMPARE(m_model->rowCount(), 3);
        // The whole list is announced once, with its rows in the order they were given, and not
        // once per entity.
        QCOMPARE(m_announced.size(), 1);
        QCOMPARE(m_announced[0].size(), 3);
        QCOMPARE(m_announced[0][2].uuid, rows[2].uuid);
    }

    // An empty list still runs the full path: one model reset and one signal with no rows in it.
    // Receivers of inserted must therefore accept an empty list.
    void insertEmptyListAnnouncesNothingWritten()
    {
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        QCOMPARE(failureText(m_model->insert(QList<TestNote>())), QString());
        QVERIFY(rowsOf("sync").isEmpty());
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(m_announced.size(), 1);
        QVERIFY(m_announced[0].isEmpty());
    }

    void noCurrentUserWritesZero()
    {
        // Replaces the model of init with one that has no user callback. The receivers were
        // connected to the old model, so nothing is recorded in m_announced here.
        m_model = std::make_unique<SyncModel>();
        QCOMPARE(failureText(m_model->insert(note("n"))), QString());
        QCOMPARE(rowsOf("sync").value(0).updated_by, 0);
    }

    void insertSyncEntityWritesItsFullJson_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("announced") << false;
        QTest::newRow("silent") << true;
    }
    void insertSyncEntityWritesItsFullJson()
    {
        QFETCH(bool, silent);
        TestTag tag;
        tag.uuid = QStringLiteral("t-1");
        tag.label = QStringLiteral("hot");
        QCOMPARE(failureText(m_model->insert(&tag, silent)), QString());
        const QList<Sync> rows = rowsOf("sync");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QStringLiteral("test_tag"));
        QCOMPARE(rows[0].entity_uuid, QStringLiteral("t-1"));
        QCOMPARE(rows[0].body, tag.toJson());
        QCOMPARE(m_model->rowCount(), 1);
        // Silence drops only the signal. The row is stored and counted in both cases.
        QCOMPARE(m_announced.size(), silent ? 0 : 1);
    }

    // Rows built by the caller are stored exactly as given and never announced.
    void insertPreparedRowsUnchanged_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("table");
        QTest::newRow("insert") << "insert" << "sync";
        QTest::newRow("insertMqttSyncs") << "insertMqttSyncs" << "sync";
        QTest::newRow("insertHttpSyncs") << "insertHttpSyncs" << "http_sync";
    }
    void insertPreparedRowsUnchanged()
    {
        QFETCH(QString, op);
        QFETCH(QString, table);
        const QList<Sync> rows{prepared("p-1", "e-1"), prepared("p-2", "e'2")};
        // The three calls take the same rows, but only insertHttpSyncs writes to http_sync.
        VoidFuture future = op == "insert"            ? m_model->insert(rows)
                            : op == "insertMqttSyncs" ? m_model->insertMqttSyncs(rows)
                                                      : m_model->insertHttpSyncs(rows);
        QCOMPARE(failureText(future), QString());
        const QList<Sync> stored = rowsOf(table);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[1].uuid, QStringLiteral("p-2"));
        // The quote has to come back as it was given, which it would not if the value were pasted
        // into the statement.
        QCOMPARE(stored[1].entity_uuid, QStringLiteral("e'2"));
        QCOMPARE(stored[1].body, rows[1].body);
        QCOMPARE(stored[1].updated_by, 9);
        QCOMPARE(stored[1].updated_at, qint64(1234));
        // The count follows the two rows although no signal tells of them.
        QCOMPARE(m_model->rowCount(), 2);
        QVERIFY(m_announced.isEmpty());
    }

    // The count is the rows still waiting, whatever the uuids named: unknown
    // ones, rows already sent, or none at all change nothing of it.
    void syncedLeavesTheCountAtTheRowsWaiting_data() { bothTables(); }
    void syncedLeavesTheCountAtTheRowsWaiting()
    {
        QFETCH(bool, http);
        const QList<Sync> rows{prepared("a", "e"), prepared("b", "e"), prepared("c", "e")};
        QCOMPARE(failureText(http ? m_model->insertHttpSyncs(rows) : m_model->insert(rows)), QString());
        QCOMPARE(m_model->rowCount(), 3);
        const QList<QString> uuids{"a", "b", "missing"};
        QCOMPARE(failureText(http ? m_model->httpSynced(uuids) : m_model->synced(uuids)), QString());
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_sync = 1").arg(http ? "http_sync" : "sync")),
                 2);
        // Naming no rows still recounts. In the http case too, a call for sync is enough, since
        // the count spans both tables.
        QCOMPARE(failureText(m_model->synced({})), QString());
        QCOMPARE(m_model->rowCount(), 1);
        const QList<QString> again{"a", "b", "x"};
        QCOMPARE(failureText(http ? m_model->httpSynced(again) : m_model->synced(again)), QString());
        QCOMPARE(m_model->rowCount(), 1);
        // Rows changed behind the model's back are counted at its next change.
        exec(QStringLiteral("DELETE FROM %1 WHERE uuid = 'c'").arg(http ? "http_sync" : "sync"));
        // The direct DELETE took the last waiting row, c, so the recount of an empty call brings
        // the count from 1 to 0.
        QCOMPARE(failureText(m_model->synced({})), QString());
        QCOMPARE(m_model->rowCount(), 0);
    }

    // Counts taken on many threads at once, with the journals changing all
    // the while, end at the rows waiting: the last count shown is the newest.
    void concurrentChangesEndAtTheRowsWaiting()
    {
        // The numbers are chosen so that the end is known whatever the order of the work: 40
        // batches of 10 send s1 to s400, and 40 inserts add n0 to n39, leaving 40 rows waiting.
        fill("sync", 400, 0, "s");
        QCOMPARE(failureText(m_model->update()), QString());
        QCOMPARE(m_model->rowCount(), 400);
        QList<VoidFuture> work;
        for (int i = 0; i < 40; ++i) {
            QList<QString> uuids;
            // Batch 0 names s1 to s10 and batch 39 names s391 to s400, so the batches do not
            // overlap and cover the 400 rows.
            for (int j = 0; j < 10; ++j)
                uuids << QStringLiteral("s%1").arg(i * 10 + j + 1);
            // The same rows twice, from the main thread and from the pool.
            work << m_model->synced(uuids);
            work << QtConcurrent::run([this, uuids] { m_model->synced(uuids).waitForFinished(); });
            work << m_model->insert({prepared(QStringLiteral("n%1").arg(i), "e")});
            if (i % 4 == 0)
                work << m_model->update();
        }
        for (const VoidFuture &future : std::as_const(work))
            QCOMPARE(failureText(future), QString());
        // Work must be off the pool and its queued count changes delivered before the count is
        // read. Otherwise a late count could still arrive after the comparison.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 40);
        QCOMPARE(m_model->rowCount(), 40);
    }

    void updateRecountsBothTables()
    {
        fill("sync", 5, 2, "s");
        fill("http_sync", 4, 1, "h");
        // The argument has no effect on the count: 3 rows wait in sync and 3 in http_sync, which
        // gives 6.
        QCOMPARE(failureText(m_model->update(QStringLiteral("ignored"))), QString());
        QCOMPARE(m_model->rowCount(), 6);
        fill("http_sync", 1, 0, "more");
        VoidFuture future;
        // Called by name without an argument, as the meta-object offers it. The return type has to
        // be named as VoidFuture for the result to be delivered.
        QVERIFY(QMetaObject::invokeMethod(m_model.get(), "update", Q_RETURN_ARG(VoidFuture, future)));
        QCOMPARE(failureText(future), QString());
        QCOMPARE(m_model->rowCount(), 7);
    }

    // A journal whose kept number is missing is never shown as having no rows
    // waiting: the count stays as it was and the failure is logged.
    void missingKeptCountKeepsTheCount()
    {
        fill("sync", 3, 1, "s");
        QCOMPARE(failureText(m_model->update()), QString());
        QCOMPARE(m_model->rowCount(), 2);
        // journal_waiting keeps one row per journal with the number of its rows waiting. Taking a
        // missing one as 0 would show too few waiting, so the recount has to fail instead.
        exec(QStringLiteral("DELETE FROM journal_waiting WHERE journal = 'http_sync'"));
        LogCapture log;
        QCOMPARE(failureText(m_model->update()), QString());
        QCOMPARE(m_model->rowCount(), 2);
        QCOMPARE(log.matching(QStringLiteral("[MODEL][SYNC] op=load status=error")).size(), 1);
    }

    // A kept number gone wrong is taken again from the rows at the purge.
    void thePurgeTakesTheCountsAgain()
    {
        fill("sync", 3, 1, "s");
        fill("http_sync", 2, 0, "h");
        // One number is wrong and the other is missing, and the purge has to put both right.
        // Afterwards the count is 2 of sync plus 2 of http_sync.
        exec(QStringLiteral("UPDATE journal_waiting SET waiting = 999 WHERE journal = 'sync'"));
        exec(QStringLiteral("DELETE FROM journal_waiting WHERE journal = 'http_sync'"));
        QCOMPARE(failureText(m_model->removeOldEntity(0)), QString());
        QCOMPARE(failureText(m_model->update()), QString());
        QCOMPARE(m_model->rowCount(), 4);
    }

    void unsentBatches_data() { bothTables(); }
    void unsentBatches()
    {
        QFETCH(bool, http);
        const QString table = http ? "http_sync" : "sync";
        fill(table, 6, 2, "r");
        // A body that cannot be parsed must not keep the row from being read: r3 still comes back
        // as a valid row, with an empty body and its other columns intact.
        exec(QStringLiteral("UPDATE %1 SET body = 'not json', updated_by = 5 WHERE uuid = 'r3'").arg(table));
        auto select = [&](int limit) { return http ? m_model->unsyncHttpEntities(limit) : m_model->unsyncEnities(limit); };
        QFuture<QList<Sync>> all = select(100);
        QCOMPARE(failureText(all), QString());
        QStringList uuids;
        for (const Sync &row : all.result()) {
            uuids << row.uuid;
            QVERIFY(row.isValid());
            QVERIFY(!row.is_sync);
        }
        // Sorted because only membership is checked here. The order of the unsent read is checked
        // together with its index further down.
        uuids.sort();
        QCOMPARE(uuids, (QStringList{"r3", "r4", "r5", "r6"}));
        const QList<Sync> rows = all.result();
        const auto r3 = std::find_if(rows.begin(), rows.end(), [](const Sync &s) { return s.uuid == "r3"; });
        QVERIFY(r3->body.isEmpty());
        QCOMPARE(r3->updated_by, 5);
        QFuture<QList<Sync>> two = select(2);
        QCOMPARE(failureText(two), QString());
        QCOMPARE(two.result().size(), 2);
    }

    // The unsent read and the purge of both journals search an index: with
    // many sent rows in front, neither walks the table.
    void unsentReadAndPurgeSearchAnIndex_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        QTest::addRow("unsent sync") << SyncModel::unsentStatement("sync") << "sync";
        QTest::addRow("unsent http_sync") << SyncModel::unsentStatement("http_sync") << "http_sync";
        // The position in purgeStatements is relied on: sync first, http_sync second, the
        // superseded rows of sync third.
        QTest::addRow("purge sync") << SyncModel::purgeStatements().at(0) << "sync";
        QTest::addRow("purge http_sync") << SyncModel::purgeStatements().at(1) << "http_sync";
        QTest::addRow("purge superseded sync") << SyncModel::purgeStatements().at(2) << "sync";
    }
    void unsentReadAndPurgeSearchAnIndex()
    {
        QFETCH(QString, statement);
        QFETCH(QString, table);
        // With p1 to p1990 sent and ten rows behind them, a read that walked the table would pass
        // 1990 rows first. The first rows still waiting are p1991, p1992 and p1993.
        fill(table, 2000, 1990, "p");
        QSqlQuery query(m_db->service().database());
        QVERIFY(query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement));
        // Only the unsent read has a placeholder, its limit. The same test below tells the read
        // from the purges.
        if (statement.contains(QLatin1Char('?')))
            query.addBindValue(100);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QStringList plan;
        while (query.next())
            plan << query.value(QStringLiteral("detail")).toString();
        const QString index = table + QStringLiteral("_is_sync_id");
        const QString searched = QStringLiteral("SEARCH %1 USING ").arg(table);
        QVERIFY2(std::any_of(plan.cbegin(), plan.cend(),
                             [&](const QString &step) { return step.startsWith(searched) && step.contains(index); }),
                 qPrintable(plan.join(QLatin1String(" | "))));
        // One indexed step is not enough, as another step could still walk the table. A sort in a
        // temporary B-tree would mean that the waiting rows are gathered before the limit cuts
        // them.
        for (const QString &step : std::as_const(plan)) {
            QVERIFY2(!step.startsWith(QStringLiteral("SCAN %1").arg(table)), qPrintable(step));
            QVERIFY2(!step.contains(QLatin1String("TEMP B-TREE FOR ORDER BY")), qPrintable(step));
        }
        // The read still yields the rows in journal order.
        if (statement.contains(QLatin1Char('?'))) {
            QFuture<QList<Sync>> rows =
                table == QLatin1String("sync") ? m_model->unsyncEnities(3) : m_model->unsyncHttpEntities(3);
            QCOMPARE(failureText(rows), QString());
            QCOMPARE(rows.result().size(), 3);
            QCOMPARE(rows.result().at(0).uuid, QStringLiteral("p1991"));
            QCOMPARE(rows.result().at(2).uuid, QStringLiteral("p1993"));
        }
    }

    // The read of what goes to the back office next gives the same rows as the
    // statement it replaced, kept here as the reference, over journals built
    // by every path that adds, holds, sends, supersedes, removes or moves a
    // row: checked after each step for the ordinary read from several places
    // and for reads of a retry at several places, and the count staff see
    // against the rows waiting; the named cases also give the rows the
    // ordinary read sends, from their steps alone.
    void nextReadKeepsItsRows_data()
    {
        QTest::addColumn<bool>("http");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        // Each case is a name, its steps and the uuids the ordinary read must then give, worked
        // out by hand and so independent of the reference. In the case with two held rows, a1 and
        // a3 are held and a1 is then sent: a2 is free, a3 is held itself and a4 waits behind it,
        // leaving only a2. With addAt, the held a1 gets id 5 after ids 10 and 12 exist, and must
        // still block both.
        const QList<std::tuple<const char *, QStringList, QStringList>> cases{
            {"held row with later changes behind it",
             {"add a1 A 0", "add a2 A 0", "hold a1", "add a3 A 0", "add b1 B 0"}, {"b1"}},
            {"held row in the middle of its record",
             {"add a1 A 0", "add b1 B 0", "add a2 A 0", "add a3 A 0", "hold a2"}, {"a1", "b1"}},
            {"several records, held rows written held",
             {"add a1 A 3", "add b1 B 0", "add a2 A 0", "add c1 C 3", "add c2 C 0", "add b2 B 0", "add d1 D 1",
              "add d2 D 0"},
             {"b1", "b2", "d2"}},
            {"held row released by sending it", {"add a1 A 0", "add a2 A 0", "hold a1", "send a1"}, {"a2"}},
            {"held row released by a newer change from elsewhere",
             {"add a1 A 0", "hold a1", "add a2 A 0", "add b1 B 0", "supersede A", "add a3 A 0"}, {"b1", "a3"}},
            {"held row removed", {"add a1 A 0", "hold a1", "add a2 A 0", "add a3 A 0", "remove a1"}, {"a2", "a3"}},
            {"record's waiting rows forgotten",
             {"add a1 A 0", "hold a1", "add a2 A 0", "forget A", "add a3 A 0", "add b1 B 0"}, {"a3", "b1"}},
            {"two held rows of a record, the first released",
             {"add a1 A 0", "add a2 A 0", "add a3 A 0", "add a4 A 0", "hold a1", "hold a3", "send a1"}, {"a2"}},
            {"held row written before rows of its record",
             {"addAt 10 a2 A 0", "addAt 11 b1 B 0", "addAt 12 a3 A 0", "addAt 5 a1 A 3"}, {"b1"}},
            {"row moved to another record",
             {"add a1 A 0", "hold a1", "add a2 A 0", "add b1 B 0", "move a1 B"}, {"a2"}},
            {"row moved back", {"add a1 A 0", "hold a1", "add a2 A 0", "move a1 B", "move a1 A"}, {}},
            {"same uuid in another table is another record",
             {"add a1 A 0", "hold a1", "add x1 client/A 0", "add a2 A 0"}, {"x1"}},
            {"sent and superseded rows are never read", {"add a1 A 1", "add a2 A 2", "add a3 A 0", "add a4 A 1"},
             {"a3"}},
            {"held again after being sent",
             {"add a1 A 0", "add a2 A 0", "hold a1", "send a1", "add a3 A 0", "hold a2"}, {}},
        };
        for (const bool http : {false, true}) {
            for (const auto &[name, steps, sent] : cases)
                QTest::addRow("%s: %s", http ? "http_sync" : "sync", name) << http << steps << sent;
        }
    }
    void nextReadKeepsItsRows()
    {
        QFETCH(bool, http);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        const QString table = http ? QStringLiteral("http_sync") : QStringLiteral("sync");
        // Checking after each step lets a failure name the step that caused it, and catches a mark
        // that goes wrong and is put right by a later step.
        for (const QString &step : std::as_const(steps)) {
            journalStep(table, step.split(QLatin1Char(' ')));
            // Both helpers return an empty text when they agree, so the joined text is empty only
            // if neither found a difference.
            const QString differs = nextReadDiffers(table) + countDiffers();
            QVERIFY2(differs.isEmpty(), qPrintable(step + QStringLiteral(": ") + differs));
        }
        // Goes through the model's own call, while the comparison above runs the statement
        // directly. The rows must also come in journal order.
        QFuture<QList<Sync>> rows = m_model->nextForBackOffice(table, 1000);
        QCOMPARE(failureText(rows), QString());
        QStringList read;
        for (const Sync &row : rows.result())
            read << row.uuid;
        QCOMPARE(read, sent);
    }

    // The same over a journal of many records in every state, changed again
    // and again by the same paths in a fixed pseudo-random pattern.
    void nextReadKeepsItsRowsOverManyChanges_data() { bothTables(); }
    void nextReadKeepsItsRowsOverManyChanges()
    {
        QFETCH(bool, http);
        const QString table = http ? QStringLiteral("http_sync") : QStringLiteral("sync");
        // A fixed seed makes each run draw the same steps, so a failure can be repeated. The
        // unsigned arithmetic wraps around by definition, and the result is taken from the higher
        // bits because the low bits of such a generator repeat after short cycles. below must not
        // be 0.
        quint32 seed = 12345;
        const auto next = [&seed](quint32 below) {
            seed = seed * 1103515245u + 12345u;
            return ((seed >> 16) & 0x7fff) % below;
        };
        // The 40 records are 20 entity uuids under two names: 5 gives order/e5 and 25 gives
        // client/e5. Rows that share only the uuid must not block each other.
        const auto record = [&next] {
            const quint32 r = next(40);
            return QStringLiteral("%1/e%2").arg(r < 20 ? "order" : "client").arg(r % 20);
        };
        // Picks among the first 600 uuids, which may have been sent, superseded or removed since.
        // Steps that find no fitting row are thus part of the pattern.
        const auto someRow = [&next] { return QStringLiteral("r%1").arg(next(600)); };
        for (int i = 0; i < 600; ++i) {
            // The repeated values weigh the draw: three in seven rows wait, two are held, one is
            // sent and one is superseded.
            const int states[] = {0, 0, 0, 1, 2, 3, 3};
            journalStep(table, {"add", QStringLiteral("r%1").arg(i), record(), QString::number(states[next(7)])});
        }
        QString differs = nextReadDiffers(table) + countDiffers();
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
        int added = 600;
        for (int i = 0; i < 400; ++i) {
            QStringList step;
            switch (next(7)) {
            // The draws stand in a braced list, which C++ evaluates from left to right, so the
            // record is drawn before the state whichever compiler is used. New rows get uuids from
            // r600 on.
            case 0: step = {"add", QStringLiteral("r%1").arg(added++), record(), QString::number(next(4))}; break;
            case 1:
            // Hold takes two of the seven draws, which keeps held rows coming while send,
            // supersede and remove clear them.
            case 2: step = {"hold", someRow()}; break;
            case 3: step = {"send", someRow()}; break;
            case 4: step = {"supersede", record()}; break;
            case 5: step = {"remove", someRow()}; break;
            default: step = {"move", someRow(), record()}; break;
            }
            journalStep(table, step);
            differs = countDiffers();
            QVERIFY2(differs.isEmpty(), qPrintable(step.join(QLatin1Char(' ')) + QStringLiteral(": ") + differs));
            // The count is compared after each step, but one comparison of the reads runs 112
            // queries (four limits, seven places, four reads), so it is done at every twentieth
            // step.
            if (i % 20 == 19) {
                differs = nextReadDiffers(table);
                QVERIFY2(differs.isEmpty(), qPrintable(step.join(QLatin1Char(' ')) + QStringLiteral(": ") + differs));
            }
        }
        // Guards the test itself: if hardly any waiting row stood behind a held one, or hardly any
        // stood clear, the two reads could agree without the rule having been tried. behind_held
        // is the stored mark that tells the two apart.
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE behind_held = 1 AND is_sync = 0").arg(table)) > 10);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE behind_held = 0 AND is_sync = 0").arg(table)) > 10);
    }

    // The ordinary read takes the first rows from the index of the rows that
    // wait behind no held row; a retry's finds the held row before a row
    // through the index by record and passes the rows it leaves out in an
    // index, without reading the table.
    void nextReadSearchesItsIndexes_data() { bothTables(); }
    void nextReadSearchesItsIndexes()
    {
        QFETCH(bool, http);
        const QString table = http ? QStringLiteral("http_sync") : QStringLiteral("sync");
        const auto plan = [this, table](qint64 heldAfter) {
            QSqlQuery query(m_db->service().database());
            if (!query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + SyncModel::nextStatement(table, heldAfter)))
                qFatal("plan failed");
            for (const QVariant &bind : SyncModel::nextBinds(100, heldAfter))
                query.addBindValue(bind);
            if (!query.exec())
                qFatal("plan failed");
            QStringList steps;
            while (query.next())
                steps << query.value(QStringLiteral("detail")).toString();
            return steps;
        };
        // The whole plan has to be this single step. A sort, a subquery or a look at held rows
        // would add a step and fail the comparison.
        QCOMPARE(plan(SyncModel::NoRetry),
                 QStringList{QStringLiteral("SEARCH %1 USING INDEX %1_unsent_clear (id>?)").arg(table)});
        const QStringList retry = plan(40);
        // A covering index answers from its own entries. The held row before s is found by name,
        // entity and state, without opening the table for each candidate.
        const QString byRecord = QStringLiteral("SEARCH h USING COVERING INDEX %1_record_state (name=? AND entity_uuid=? "
                                                "AND is_sync=? AND id<?)")
                                     .arg(table);
        const QString inIndexAlone =
            QStringLiteral("SEARCH s USING COVERING INDEX %1_state_record (is_sync=? AND id>?)").arg(table);
        // Only these two steps are required to be present, since the plan of a retry has others
        // around them.
        QVERIFY2(retry.contains(byRecord) && retry.contains(inIndexAlone), qPrintable(retry.join(QLatin1String(" | "))));
    }

    void failingBatchSelectFailsItsFuture()
    {
        exec(QStringLiteral("DROP TABLE sync"));
        LogCapture log;
        QFuture<QList<Sync>> future = m_model->unsyncEnities(10);
        QVERIFY(failsWith<DBException>(future));
        // A failed read reports through its future alone. The model writes no log record of its
        // own, unlike for its failed writes.
        QVERIFY(log.matching(QStringLiteral("[MODEL]")).isEmpty());
    }

    // Switched off, the journal neither grows, nor drains, nor counts.
    void syncOffSilencesEverything()
    {
        // Two rows wait in sync and one in http_sync, but no recount has run, so the count is
        // still 0. A later count other than 0 would show that a switched-off model had counted.
        fill("sync", 3, 1, "s");
        fill("http_sync", 2, 1, "h");
        m_model->setSyncOff(true);
        const QList<VoidFuture> futures{
            m_model->insert(note("n")),          m_model->insert(QList<TestNote>{note("m")}),
            m_model->insert({prepared("p", "e")}), m_model->insertMqttSyncs({prepared("q", "e")}),
            m_model->insertHttpSyncs({prepared("r", "e")}), m_model->synced({"s1", "s2", "s3"}),
            m_model->httpSynced({"h2"}),         m_model->update(),
            m_model->removeOldEntity(),          m_model->removeHttpEntity("e")};
        for (const VoidFuture &future : futures)
            QVERIFY(future.isFinished());
        QFuture<QList<Sync>> batch = m_model->unsyncEnities(100);
        QVERIFY(batch.isFinished());
        QVERIFY(batch.result().isEmpty());
        QVERIFY(m_model->unsyncHttpEntities(100).result().isEmpty());
        // A signal or count change queued by mistake would arrive here, ahead of the check that
        // nothing happened.
        QCoreApplication::processEvents();
        verifyNothingHappened(0);
        // s2 and s3 still wait although synced named them, and the inserted rows did not raise the
        // number.
        QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync"), 2);
    }

    // A lost journal row must not pass for a stored one: the failure is logged
    // in the model's format and the future fails with the same exception; the
    // count stays and nothing is announced. A failed recount is only logged.
    void failedWritesAreLoggedAndFail_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("logOp");
        QTest::addColumn<QString>("function");
        // The expected name includes the number of a lambda, so adding or removing a lambda in one
        // of these methods can change the text to expect here.
        QTest::newRow("insert entity") << "insertEntity" << "save" << "SyncModel::insert::<lambda_2>::operator ()";
        QTest::newRow("insert entities") << "insertEntities" << "save" << "SyncModel::insert::<lambda_2>::operator ()";
        QTest::newRow("insert SyncEntity") << "insertSyncEntity" << "save" << "SyncModel::insert::<lambda_2>::operator ()";
        QTest::newRow("insert rows") << "insertRows" << "save" << "SyncModel::insert::<lambda_2>::operator ()";
        QTest::newRow("insertMqttSyncs") << "insertMqttSyncs" << "save"
                                         << "SyncModel::insertMqttSyncs::<lambda_2>::operator ()";
        QTest::newRow("insertHttpSyncs") << "insertHttpSyncs" << "save"
                                         << "SyncModel::insertHttpSyncs::<lambda_2>::operator ()";
        QTest::newRow("synced") << "synced" << "sync" << "SyncModel::synced::<lambda_2>::operator ()";
        QTest::newRow("httpSynced") << "httpSynced" << "sync" << "SyncModel::httpSynced::<lambda_2>::operator ()";
        QTest::newRow("update") << "update" << "load" << "SyncModel::update::<lambda_2>::operator ()";
    }
    void failedWritesAreLoggedAndFail()
    {
        QFETCH(QString, op);
        QFETCH(QString, logOp);
        QFETCH(QString, function);
        fill("sync", 2, 0, "s");
        fill("http_sync", 2, 0, "h");
        QCOMPARE(failureText(m_model->update()), QString());
        QCOMPARE(m_model->rowCount(), 4);
        // The triggers come after the rows are filled in and counted, because from here on no
        // insert or update of either journal succeeds.
        for (const char *table : {"sync", "http_sync"}) {
            for (const char *event : {"INSERT", "UPDATE"})
                exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, "
                                    "'journal broken'); END")
                         .arg(table, event));
        }
        // A recount writes to neither journal, so the triggers cannot stop it. Without the table
        // of kept numbers it fails.
        if (op == "update")
            exec(QStringLiteral("DROP TABLE journal_waiting"));

        // Capturing starts after the setup, so the one record expected below can only come from
        // the call under test.
        LogCapture log;
        TestTag tag;
        tag.uuid = QStringLiteral("t");
        VoidFuture future = op == "insertEntity"       ? m_model->insert(note("n"))
                            : op == "insertEntities"   ? m_model->insert(QList<TestNote>{note("n"), note("m")})
                            : op == "insertSyncEntity" ? m_model->insert(&tag, false)
                            : op == "insertRows"       ? m_model->insert({prepared("p", "e")})
                            : op == "insertMqttSyncs"  ? m_model->insertMqttSyncs({prepared("p", "e")})
                            : op == "insertHttpSyncs"  ? m_model->insertHttpSyncs({prepared("p", "e")})
                            : op == "synced"           ? m_model->synced({"s1"})
                            : op == "httpSynced"       ? m_model->httpSynced({"h1"})
                                                       : m_model->update();
        // A recount keeps the list-model rule: logged, then finished normally.
        if (op == "update")
            QCOMPARE(failureText(future), QString());
        else
            QVERIFY(failsWith<DBException>(future));

        const auto records = log.matching(QStringLiteral("[MODEL]"));
        QCOMPARE(records.size(), 1);
        QVERIFY2(records[0].message.startsWith(
                     QStringLiteral("[MODEL][SYNC] op=%1 status=error msg=\"").arg(logOp)),
                 qPrintable(records[0].message));
        QVERIFY(records[0].message.contains(QStringLiteral(" desc=\"")));
        QCOMPARE(records[0].level, int(LogCritical));
        QCOMPARE(records[0].function, function);
        // The count shown stays at 4, the two waiting rows of each journal, also after the failed
        // recount.
        verifyNothingHappened(4);
        QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 2);
    }

    void retentionKeepsUnsentAndNewestSentRows()
    {
        // The unsent rows are written first and so have the oldest ids. They must stay although
        // far newer sent rows are deleted.
        fill("sync", 10, 0, "unsent");
        fill("sync", 6000, 6000, "sent");
        // The http journal keeps no sent rows at all: its 3 go and its 2 waiting rows stay, which
        // with the 10 of sync gives the final 12.
        fill("http_sync", 5, 3, "h");
        QCOMPARE(failureText(m_model->update()), QString());
        VoidFuture future;
        QVERIFY(QMetaObject::invokeMethod(m_model.get(), "removeOldEntity", Q_RETURN_ARG(VoidFuture, future)));
        QCOMPARE(failureText(future), QString());
        QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE is_sync = 0"), 10);
        QCOMPARE(count("SELECT COUNT(*) FROM sync WHERE is_sync = 1"), 5000);
        // substr from position 5 cuts off the word sent and leaves the number. The newest 5000 of
        // 6000 are sent1001 to sent6000, so the smallest number left is 1001.
        QCOMPARE(count("SELECT MIN(CAST(substr(uuid, 5) AS INTEGER)) FROM sync WHERE is_sync = 1"), 1001);
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync WHERE is_sync = 1"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync"), 2);
        QCOMPARE(m_model->rowCount(), 12);
    }

    // A model destroyed while its recount, its journal writes and a failing
    // purge are still on the pool: their steps leave the model alone (the
    // sanitizer build sees any read of it), and the rows are written all the same.
    void modelDestroyedWithWorkOnThePool()
    {
        // One sent row gives the purge something to delete, so that the trigger below makes it
        // fail.
        fill("http_sync", 1, 1, "h");
        exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON http_sync BEGIN SELECT RAISE(ABORT, 'no'); END"));
        for (int round = 0; round < 50; ++round) {
            // The callback returns a constant and captures nothing, so work that outlives the
            // model does not reach into the test object through it.
            auto model = std::make_unique<SyncModel>([] { return 7; });
            // The futures are dropped on purpose. Waiting for any of them would let the work
            // finish before the model is destroyed.
            static_cast<void>(model->insert(note(QStringLiteral("n-%1").arg(round))));
            static_cast<void>(model->update());
            static_cast<void>(model->synced({QStringLiteral("none")}));
            static_cast<void>(model->removeOldEntity(0));
            static_cast<void>(model->update());
            model.reset();
        }
        // Waits for the pool before counting, then delivers what the work posted to the main
        // thread, where a step that still used its model would run. One row per round gives 50.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(count("SELECT COUNT(*) FROM sync"), 50);
    }

    void retentionStopsAtAFailure()
    {
        // More than 5000 sent rows, so that the first statement deletes (and fails).
        fill("sync", 5004, 5004, "s");
        fill("http_sync", 2, 2, "h");
        exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON sync BEGIN SELECT RAISE(ABORT, 'no'); END"));
        LogCapture log;
        // The future finishes normally although the purge failed. The log record is the only sign
        // of it.
        QCOMPARE(failureText(m_model->removeOldEntity(0)), QString());
        const auto records = log.matching(QStringLiteral("[MODEL][SYNC] op=remove status=error"));
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].function, QStringLiteral("SyncModel::removeOldEntity::<lambda_1>::operator ()"));
        // Both http rows are sent and would have been deleted by the second statement, so finding
        // them shows that the purge stopped at the first. The 5004 rows of sync show that nothing
        // was deleted there either.
        QCOMPARE(count("SELECT COUNT(*) FROM http_sync"), 2);
        QCOMPARE(count("SELECT COUNT(*) FROM sync"), 5004);
    }

    // Every queued call of the entity goes, sent or not, and the count follows
    // at once. A failed delete fails the future.
    void removeHttpEntityDeletesItsQueue()
    {
        // The quote in the entity's uuid has to survive the insert and then match in the delete.
        Sync sent = prepared("h3", "e'1");
        sent.is_sync = true;
        QCOMPARE(failureText(m_model->insertHttpSyncs({prepared("h1", "e'1"), prepared("h2", "e'1"), sent,
                                                  prepared("h4", "other")})),
                 QString());
        QCOMPARE(m_model->rowCount(), 3); // the sent call is not waiting
        VoidFuture future;
        QVERIFY(QMetaObject::invokeMethod(m_model.get(), "removeHttpEntity", Q_RETURN_ARG(VoidFuture, future),
                                          Q_ARG(QString, QStringLiteral("e'1"))));
        QCOMPARE(failureText(future), QString());
        // h3 is deleted although it was sent, and h4 stays because it belongs to another entity.
        // The count falls from 3 to 1.
        QCOMPARE(rowsOf("http_sync").size(), 1);
        QCOMPARE(rowsOf("http_sync")[0].uuid, QStringLiteral("h4"));
        QCOMPARE(m_model->rowCount(), 1);

        exec(QStringLiteral("DROP TABLE http_sync"));
        LogCapture log;
        // A failed delete is logged and reaches the caller: the rows may still be queued.
        QVERIFY(!failureText(m_model->removeHttpEntity("other")).isEmpty());
        QCOMPARE(log.matching(QStringLiteral("[MODEL][SYNC] op=remove status=error")).size(), 1);
    }

    // A flow on a pool thread writes the record and its journal row inside
    // its own transaction: both statements run at once on that thread; the
    // writer has the journal counted once it has committed.
    void journalsInsideTheWritersTransaction()
    {
        // The flow fills these flags and the test checks them afterwards, because a QVERIFY inside
        // the lambda would return from the lambda only. They are declared before tasks and so are
        // destroyed after it.
        bool finishedAtOnce = false;
        bool onPool = false;
        ScopedTasks tasks;
        QFuture<void> flow = tasks.run([this, &finishedAtOnce, &onPool] {
            onPool = !ThreadConnectionRegistry::isMainThread();
            QSqlDatabase db = ThreadConnectionRegistry::instance()->database();
            // SQLite allows one writer at a time, and this transaction takes that place from the
            // start. A journal insert handed to another connection would have to wait for the
            // commit, so it must run on this thread.
            DbTuning::beginImmediate(db);
            TestNote n = note("flow-1");
            EntityRepo::insertAsGiven(n).waitForFinished();
            VoidFuture journal = m_model->insert(n);
            // Read before the commit, so it shows that the insert was done on return and not
            // merely soon after.
            finishedAtOnce = journal.isFinished();
            QSqlQuery(QStringLiteral("COMMIT"), db);
            // Must follow the commit: a count taken on another connection before it would not see
            // the new row.
            m_model->update().waitForFinished();
        });
        QCOMPARE(failureText(flow), QString());
        QVERIFY(onPool);
        QVERIFY(finishedAtOnce);
        QCOMPARE(count("SELECT COUNT(*) FROM test_note WHERE uuid = 'flow-1'"), 1);
        QCOMPARE(rowsOf("sync").value(0).entity_uuid, QStringLiteral("flow-1"));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(m_announced.size(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestSyncModel)
#include "tst_syncmodel.moc"
