/*
 * Checks the task reads of TaskRepo against a freshly migrated database, with one template body
 * run for both KktTask and PrinterTask. Rows built by the helpers go in through EntityRepo, and
 * come back filtered by user and status or by uuid. A last case removes a table to see how a
 * failed query reaches the caller.
 */
#include "../entities/entityfixtures.h"
#include "testcaseregistry.h"

#include "entities/kkttask.h"
#include "entities/printertask.h"
#include "repos/entityrepo.h"
#include "repos/taskrepo.h"
#include "shared/dbexception.h"
#include "testdatabase.h"

#include <QTest>

using namespace EntityFixtures;

namespace {

template <typename Task>
Task task(const QString &uuid, int user, const QString &status, qint64 createdAt)
{
    Task t = filledEntity<Task>(uuid);
    t.terminal_user_id = user;
    t.status = status;
    t.setCreatedAt(createdAt);
    return t;
}

template <typename Task>
QStringList uuids(const QList<Task> &tasks)
{
    QStringList list;
    for (const Task &t : tasks)
        list << t.uuid;
    return list;
}

// The same checks for both task types.
template <typename Task>
void checkReads()
{
    TestDatabase db;
    db.migrate();
    const QString hostileStatus = QStringLiteral("new' OR '1'='1");
    // Rows go in out of order, and the three that must be filtered out (t-4, t-5, t-6) have the
    // earliest times, so a lost filter would show up in the first list.
    EntityRepo::insertAsGiven(QList<Task>{task<Task>("t-3", 7, "new", 300), task<Task>("t-1", 7, "new", 100),
                                   task<Task>("t-2", 7, "new", 200), task<Task>("t-4", 8, "new", 50),
                                   task<Task>("t-5", 7, "done", 10), task<Task>("t-6", 7, hostileStatus, 20)})
        .waitForFinished();

    QCOMPARE(uuids(TaskRepo::selectByStatus<Task>(7, "new").result()), (QStringList{"t-1", "t-2", "t-3"}));
    // Spliced into the SQL text, this quote would end the literal and the OR would match other
    // rows. Bound as a value, it finds only t-6.
    QCOMPARE(uuids(TaskRepo::selectByStatus<Task>(7, hostileStatus).result()), QStringList{"t-6"});
    QVERIFY(TaskRepo::selectByStatus<Task>(9, "new").result().isEmpty());

    const Task found = TaskRepo::selectByUuid<Task>("t-2").result();
    QCOMPARE(found.toJson(), task<Task>("t-2", 7, "new", 200).toJson());
    const Task missing = TaskRepo::selectByUuid<Task>("t-2' OR '1'='1").result();
    QVERIFY(!missing.isValid());
    // A miss is not an error: the future yields a default-built task.
    QCOMPARE(missing.toJson(), Task().toJson());
}

} // namespace

class TestTaskRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kktTasks() { checkReads<KktTask>(); }
    void printerTasks() { checkReads<PrinterTask>(); }

    void failureCarriedInFuture()
    {
        TestDatabase db;
        db.migrate();
        db.scalar("DROP TABLE kkt_task");
        QVERIFY_THROWS_EXCEPTION(DBException, TaskRepo::selectByUuid<KktTask>("t").waitForFinished());
    }
};

KV_TEST_GUILESS_MAIN(TestTaskRepo)
#include "tst_taskrepo.moc"
