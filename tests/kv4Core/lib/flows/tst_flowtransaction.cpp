#include "entities/order.h"
#include "flows/flowtransaction.h"
#include "shared/dbtuning/aftercommit.h"
#include "flows/transactionalrun.h"
#include "flowbench.h"
#include "models/syncmodel/syncmodel.h"
#include "futurewait.h"
#include "repos/entityrepo.h"
#include "shared/asyncsqlquery/asyncsqlquery.h"
#include "shared/dbexception.h"
#include "shared/dbtuning/dbtuning.h"
#include "shared/threadconnectionregistry.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

namespace {

Order newOrder(const QString &uuid)
{
    Order order;
    order.setUuid(uuid);
    order.setStatus(QStringLiteral("created"));
    order.setUpdatedAt(1700000000);
    return order;
}

// Writes and journals the order inside the caller's transaction.
void writeAndJournal(SyncModel &journal, const Order &order)
{
    EntityRepo::insertAsGiven(order).waitForFinished();
    journal.insert(order).waitForFinished();
}

void execOnThisThread(const QString &sql)
{
    AsyncSQLQuery::execSync(sql, false);
}

// A child row without its parent breaks a constraint checked only at the commit
// (on connections that enforce foreign keys).
void createDeferredProbe()
{
    execOnThisThread(QStringLiteral("CREATE TABLE parent_probe (id INTEGER PRIMARY KEY)"));
    execOnThisThread(QStringLiteral("CREATE TABLE child_probe (parent_id INTEGER REFERENCES parent_probe(id) "
                                    "DEFERRABLE INITIALLY DEFERRED)"));
}

} // namespace

class TestFlowTransaction : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<SyncModel> m_journal;
    QList<QList<Sync>> m_announced;

    int count(const QString &sql) { return m_db->scalar(sql).toInt(); }

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_db->migrate();
        m_journal = std::make_unique<SyncModel>();
        m_announced.clear();
        connect(m_journal.get(), &SyncModel::inserted, this,
                [this](const QList<Sync> &rows) { m_announced << rows; }, Qt::DirectConnection);
    }
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_journal.reset();
        m_db.reset();
    }

    // Journal rows written inside the transaction are announced and counted
    // only once it has committed, on the committing thread.
    void announcesAfterCommit()
    {
        const int announcedInside = runOnPool([this] {
            FlowTransaction transaction(*m_journal);
            writeAndJournal(*m_journal, newOrder(QStringLiteral("o-1")));
            writeAndJournal(*m_journal, newOrder(QStringLiteral("o-2")));
            const int inside = int(m_announced.size());
            transaction.commit();
            return inside;
        });
        FlowBench::settle();
        QCOMPARE(announcedInside, 0);
        QCOMPARE(m_announced.size(), 2);
        QCOMPARE(m_announced.at(0).first().entity_uuid, QStringLiteral("o-1"));
        QCOMPARE(m_announced.at(1).first().entity_uuid, QStringLiteral("o-2"));
        QCOMPARE(m_journal->rowCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync")), 2);
    }

    // A body that fails leaves no row, no journal row, no announcement and no
    // unsent count behind; the same thread then journals normally again.
    void failureRollsBackSilently()
    {
        runOnPool([this] {
            try {
                FlowTransaction transaction(*m_journal);
                writeAndJournal(*m_journal, newOrder(QStringLiteral("o-1")));
                throw std::runtime_error("stop");
            } catch (const std::runtime_error &) {
            }
        });
        FlowBench::settle();
        QVERIFY(m_announced.isEmpty());
        QCOMPARE(m_journal->rowCount(), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order`")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync")), 0);

        runOnPool([this] { writeAndJournal(*m_journal, newOrder(QStringLiteral("o-3"))); });
        FlowBench::settle();
        QCOMPARE(m_announced.size(), 1);
        QCOMPARE(m_journal->rowCount(), 1);
    }

    // A commit the database refuses (a deferred constraint) is rolled back and
    // reported, never taken for success.
    void failedCommitIsRolledBackAndThrown()
    {
        createDeferredProbe();
        const QString failure = runOnPool([this] {
            execOnThisThread(QStringLiteral("PRAGMA foreign_keys = ON"));
            QString text;
            try {
                FlowTransaction transaction(*m_journal);
                writeAndJournal(*m_journal, newOrder(QStringLiteral("o-1")));
                execOnThisThread(QStringLiteral("INSERT INTO child_probe (parent_id) VALUES (42)"));
                transaction.commit();
            } catch (const DBException &e) {
                text = e.text();
            }
            execOnThisThread(QStringLiteral("PRAGMA foreign_keys = OFF"));
            return text;
        });
        FlowBench::settle();
        QCOMPARE(failure, QStringLiteral("Ошибка транзакции"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order`")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM child_probe")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync")), 0);
        QVERIFY(m_announced.isEmpty());
        QCOMPARE(m_journal->rowCount(), 0);
    }

    // In the frame every transactional flow runs in, a refused commit is the
    // flow's failure list, logged by the flow, never an empty (success) list.
    void failedCommitIsTheFlowsFailure()
    {
        createDeferredProbe();
        const QList<QJSValue> result = runOnPool([this] {
            execOnThisThread(QStringLiteral("PRAGMA foreign_keys = ON"));
            bool logged = false;
            QList<QJSValue> values = runInTransaction(
                                         *m_journal,
                                         [this](FlowTransaction &transaction) {
                                             writeAndJournal(*m_journal, newOrder(QStringLiteral("o-1")));
                                             execOnThisThread(
                                                 QStringLiteral("INSERT INTO child_probe (parent_id) VALUES (7)"));
                                             transaction.commit();
                                         },
                                         [&logged](const AppException &) { logged = true; })
                                         .result();
            execOnThisThread(QStringLiteral("PRAGMA foreign_keys = OFF"));
            if (!logged)
                values.clear();
            return values;
        });
        FlowBench::settle();
        QCOMPARE(result.size(), 2);
        QCOMPARE(result.first().toString(), QStringLiteral("Ошибка транзакции"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order`")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM sync")), 0);
        QVERIFY(m_announced.isEmpty());
    }

    // A step kept for the commit that throws is logged; the steps after it
    // (the flow's and the models'), the held journal rows and the next
    // transaction of the same thread all still have their due.
    void throwingStepAfterCommit()
    {
        const QList<int> ran = runOnPool([this] {
            QList<int> steps;
            {
                FlowTransaction transaction(*m_journal);
                writeAndJournal(*m_journal, newOrder(QStringLiteral("o-1")));
                FlowTransaction::afterCommit([] { throw DBException(QSqlError("boom", "boom")); });
                FlowTransaction::afterCommit([&steps] { steps << 1; });
                AfterCommit::run([] { throw std::runtime_error("model step"); });
                AfterCommit::run([&steps] { steps << 2; });
                transaction.commit();
            }
            FlowTransaction next(*m_journal);
            writeAndJournal(*m_journal, newOrder(QStringLiteral("o-2")));
            AfterCommit::run([&steps] { steps << 3; });
            next.commit();
            return steps;
        });
        FlowBench::settle();
        QCOMPARE(ran, QList<int>({1, 2, 3}));
        QCOMPARE(m_announced.size(), 2);
        QCOMPARE(m_journal->rowCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM `order`")), 2);
    }

    // While another connection holds the write lock past the whole wait, the
    // transaction cannot begin and says so; nothing goes on unguarded.
    void beginThatFailsIsThrown()
    {
        const int bound = DbTuning::setWriteWaitMs(0);
        const auto restore = qScopeGuard([bound] { DbTuning::setWriteWaitMs(bound); });
        QSqlQuery lock(ThreadConnectionRegistry::instance()->database());
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const QString failure = runOnPool([this] {
            try {
                FlowTransaction transaction(*m_journal);
                return QStringLiteral("opened");
            } catch (const DBException &e) {
                return e.text();
            }
        });
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(failure, QStringLiteral("Ошибка транзакции"));
    }
};

KV_TEST_GUILESS_MAIN(TestFlowTransaction)
#include "tst_flowtransaction.moc"
