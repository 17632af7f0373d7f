/*
 * Checks ShiftModel through Qt Test against a database that is created and migrated afresh for
 * each test. A test writes through the model or straight into the shift table, waits for the
 * returned future, and then compares two views: the model's list in row order and the stored rows
 * sorted by uuid. Keeping the views apart shows which side changed when a write fails or a pool
 * thread does the writing. The database has to be migrated before the model is built and has to
 * outlive it.
 */
#include "futurewait.h"
#include "logcapture.h"
#include "models/shiftmodel.h"
#include "orderfixture.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// One timestamp fills both the created and updated times; user, parent and closing time keep the
// defaults of Shift.
Shift shift(const QString &uuid, const QString &type, int number, qint64 createdAt = 1700000000)
{
    Shift shift;
    shift.setUuid(uuid);
    shift.setType(type);
    shift.setNumber(number);
    shift.setCreatedAt(createdAt);
    shift.setUpdatedAt(createdAt);
    return shift;
}

// Keeps the model's row order, so a comparison with this result also checks where a row was
// placed.
QStringList uuidsOf(const ShiftModel &model)
{
    QStringList uuids;
    for (int row = 0; row < model.rowCount(); ++row)
        uuids << model.shiftAt(row).uuidValue();
    return uuids;
}

} // namespace

class TestShiftModel : public QObject
{
    Q_OBJECT
private:
    // Declared before the model so that default destruction, which runs in reverse order, also
    // drops the model first.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ShiftModel> m_model;

    // Sorted by uuid, so the result doesn't depend on insertion order: a list shown as c, b, a is
    // stored here as a, b, c. If the query fails the loop doesn't run and the result is empty.
    QStringList storedUuids()
    {
        QStringList uuids;
        QSqlQuery query(m_db->service().database());
        query.exec(QStringLiteral("SELECT uuid FROM shift ORDER BY uuid"));
        while (query.next())
            uuids << query.value(0).toString();
        return uuids;
    }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_model = std::make_unique<ShiftModel>();
    }
    void cleanup()
    {
        m_model.reset();
        m_db.reset();
    }

    // New shifts go to row 0 (a list of new ones ends up in reverse), a known
    // uuid is replaced in place; each call is one reset, an empty list too.
    void insertPlacesRows()
    {
        // The spy must exist before the first insert, since the count below covers each of the
        // four calls.
        QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelReset);
        awaitFuture(m_model->insert(shift("a", "general", 1)));
        QCOMPARE(uuidsOf(*m_model), QStringList({"a"}));
        // b goes to row 0 and then c goes to row 0 above it, so [a] becomes [c, b, a].
        awaitFuture(m_model->insert(QList<Shift>{shift("b", "personal", 1), shift("c", "personal", 2)}));
        QCOMPARE(uuidsOf(*m_model), QStringList({"c", "b", "a"}));
        Shift changed = shift("b", "personal", 9);
        awaitFuture(m_model->insert(changed));
        QCOMPARE(uuidsOf(*m_model), QStringList({"c", "b", "a"}));
        QCOMPARE(m_model->shiftByUuid("b").number, 9);
        awaitFuture(m_model->insert(QList<Shift>{}));
        // One reset each for a, for b and c together, for the changed b, and for the empty list.
        QCOMPARE(resets.count(), 4);
        QCOMPARE(storedUuids(), QStringList({"a", "b", "c"}));
        // Reads the row itself, because the list alone could show 9 without the write having
        // reached the table.
        QCOMPARE(m_db->scalar("SELECT number FROM shift WHERE uuid = 'b'").toInt(), 9);
    }

    // A failed write is logged and passed on; the list is left as it was.
    void failedWriteIsPassedOn()
    {
        awaitFuture(m_model->insert(shift("a", "general", 1)));
        // With the table gone the next write must fail, while the row already in the list gives
        // something to compare afterwards.
        m_db->scalar(QStringLiteral("DROP TABLE shift"));
        LogCapture log;
        QVERIFY(failsWith<DBException>(m_model->insert(shift("b", "general", 2))));
        QCOMPARE(uuidsOf(*m_model), QStringList({"a"}));
        const auto lines = log.matching(QStringLiteral("[MODEL][SHIFT] op=save status=error msg="));
        QCOMPARE(lines.size(), 1);
        // The lambda's number is part of the expected name, so adding or reordering lambdas inside
        // insert can break this line.
        QCOMPARE(lines.first().function, QStringLiteral("ShiftModel::insert::<lambda_2>::operator ()"));
        QCOMPARE(lines.first().level, 3);
    }

    // Written from a pool thread (as the flows write), the row is stored at
    // once on that thread, and the list changes later on the model's thread.
    void poolWriteChangesTheListOnTheModelThread()
    {
        QThread *resetThread = nullptr;
        // A direct connection runs the lambda in whichever thread emits the reset. An automatic
        // one would be queued to this object's thread, and the check at the end would pass even
        // for a reset emitted on the pool.
        connect(m_model.get(), &QAbstractItemModel::modelReset, this,
                [&resetThread] { resetThread = QThread::currentThread(); }, Qt::DirectConnection);
        ShiftModel *model = m_model.get();
        const bool storedAtOnce = runOnPool([model] {
            // Asks for the state right after the call, without waiting, to show that the write was
            // finished when insert returned.
            const QFuture<void> written = model->insert(shift("p", "personal", 1));
            return written.isFinished();
        });
        QVERIFY(storedAtOnce);
        QCOMPARE(storedUuids(), QStringList({"p"}));
        // The list change arrives through this thread's event loop, which QTRY_COMPARE keeps
        // running while it retries; a plain compare could look too early.
        QTRY_COMPARE(uuidsOf(*m_model), QStringList({"p"}));
        QCOMPARE(resetThread, QThread::currentThread());
    }

    // A reload orders by number, highest first; the lookups scan from row 0.
    void reloadAndLookups()
    {
        QVERIFY(!m_model->generalShift().isValid());
        OrderFixture f(*m_db);
        // These rows bypass the model, so they show up only after update(). The numbers 7, 2 and 1
        // give the order p7, g2, g1.
        f.row("shift", {{"uuid", "g2"}, {"type", "general"}, {"number", 2}, {"user_id", 4}, {"created_by", 4},
                        {"parent_uuid", OrderFixture::empty()}, {"updated_at", 11}, {"closed_at", 12}});
        f.row("shift", {{"uuid", "p7"}, {"type", "personal"}, {"number", 7}, {"parent_uuid", "g2"}});
        f.row("shift", {{"uuid", "g1"}, {"type", "general"}, {"number", 1}});
        awaitFuture(m_model->update());
        QCOMPARE(uuidsOf(*m_model), QStringList({"p7", "g2", "g1"}));
        // p7 is in row 0 but is personal, so the scan goes on to g2, which is returned although it
        // has a closing time.
        QCOMPARE(m_model->generalShift().uuidValue(), QStringLiteral("g2"));
        QCOMPARE(m_model->indexOfUuid("g1"), 2);
        QCOMPARE(m_model->indexOfUuid("none"), -1);
        QVERIFY(!m_model->shiftByUuid("none").isValid());
        QVERIFY(!m_model->shiftAt(-1).isValid());
        QVERIFY(!m_model->shiftAt(3).isValid());

        const QModelIndex g2 = m_model->index(1);
        const QHash<int, QByteArray> roles = m_model->roleNames();
        // Ten roles exist but the map below checks nine by name; 262 is a gap in the numbering.
        QCOMPARE(roles.size(), 10);
        QVERIFY(!roles.contains(262));
        const QVariantMap expected{{"idRole", 0},          {"uuidRole", "g2"},   {"parentUuidRole", ""},
                                   {"typeRole", "general"}, {"numberRole", 2},    {"userIdRole", 4},
                                   {"createdByRole", 4},    {"updatedAtRole", 11}, {"closedAtRole", 12}};
        // Role numbers are found by name, and values are compared as text, so this loop doesn't
        // pin their types.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(m_model->data(g2, roles.key(it.key().toUtf8())).toString(), it.value().toString());
        QVERIFY(!m_model->data(g2, 262).isValid());
        QVERIFY(!m_model->data(m_model->index(5), 258).isValid());
    }

    // A failed reload keeps the list and finishes normally.
    void failedReloadKeepsTheList()
    {
        awaitFuture(m_model->insert(shift("a", "general", 1)));
        m_db->scalar(QStringLiteral("DROP TABLE shift"));
        LogCapture log;
        // Unlike a failed insert, the failed load raises nothing from the future; the log line is
        // the only trace checked here.
        awaitFuture(m_model->update());
        QCOMPARE(uuidsOf(*m_model), QStringList({"a"}));
        QCOMPARE(log.matching(QStringLiteral("[MODEL][SHIFT] op=load status=error")).size(), 1);
    }

    // The purge keeps the latest general shift and each user's latest
    // personal one however old; an open shift (NULL) is never old, a stored 0 always is.
    void purgeKeepsTheLatest()
    {
        // The purge below uses 30 days, so a shift closed 40 days ago is past the limit and one
        // closed 10 days ago is within it.
        const qint64 old = QDateTime::currentSecsSinceEpoch() - 40 * 86400;
        const qint64 recent = QDateTime::currentSecsSinceEpoch() - 10 * 86400;
        OrderFixture f(*m_db);
        const auto row = [&](const char *uuid, const char *type, int number, int user, const QVariant &closedAt) {
            f.row("shift", {{"uuid", uuid}, {"type", type}, {"number", number}, {"user_id", user}, {"closed_at", closedAt}});
        };
        // Latest means the highest number: u2-latest has number 1 and stays despite its age,
        // though u2-recent with number 0 is inserted after it. u2-recent stays because it is
        // recent, and u3-open-old because it has no closing time. g-old, u1-old and u1-zero have
        // neither excuse and go.
        row("g-old", "general", 1, 0, old);
        row("g-latest", "general", 2, 0, old);
        row("u1-old", "personal", 1, 1, old);
        row("u1-zero", "personal", 2, 1, 0);
        row("u1-latest", "personal", 3, 1, old);
        row("u2-latest", "personal", 1, 2, old);
        row("u2-recent", "personal", 0, 2, recent);
        row("u3-open", "personal", 1, 3, QVariant());
        row("u3-open-old", "personal", 0, 3, QVariant());
        awaitFuture(m_model->removeOldEntity(30));
        QCOMPARE(storedUuids(), QStringList({"g-latest", "u1-latest", "u2-latest", "u2-recent", "u3-open", "u3-open-old"}));
    }
};

KV_TEST_GUILESS_MAIN(TestShiftModel)
#include "tst_shiftmodel.moc"
