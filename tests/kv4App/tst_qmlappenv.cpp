// The QML mirror of the environment: what it copies, when, and the user's
// names and role read from the user list.

#include "appcore/appenv.h"
#include "futurewait.h"
#include "boardseed.h"
#include "qmlappenv.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

// A closedAt of 0 stands for a shift that is still open. Both times go into the uuid, so shifts
// made with different times also count as different shifts.
Shift shift(qlonglong createdAt, qlonglong closedAt)
{
    Shift value;
    value.setUuid(QStringLiteral("shift-%1-%2").arg(createdAt).arg(closedAt));
    value.created_at = createdAt;
    value.closed_at = closedAt;
    return value;
}

// Only the id is filled in, so a name or role the mirror shows for this user cannot have come from
// here.
User userWithId(int id)
{
    User user;
    user.id = id;
    return user;
}

} // namespace

class TestQmlAppEnv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The database is migrated before the environment exists, because the environment's user list
    // is loaded from it; cleanup() takes them down in the reverse order.
    void init()
    {
        db = std::make_unique<TestDatabase>();
        db->migrate();
        env = std::make_unique<AppEnv>();
    }
    void cleanup()
    {
        env.reset();
        db.reset();
    }

    void copiesTheEnvironmentAndFollowsIt()
    {
        env->domain.set(QStringLiteral("demo"));
        env->lastUpdate.set(1700000000);
        env->isOnline.set(false);
        // Built after the first values are set and before the second ones: the first checks prove
        // the copy made at construction, the later ones the updates that follow.
        QmlAppEnv mirror(env.get());
        QCOMPARE(mirror.domain(), QStringLiteral("demo"));
        QCOMPARE(mirror.lastUpdate(), 1700000000);
        QCOMPARE(mirror.isOnline(), false);

        QSignalSpy domain(&mirror, &QmlAppEnv::domainChanged);
        QSignalSpy online(&mirror, &QmlAppEnv::isOnlineChanged);
        QSignalSpy updated(&mirror, &QmlAppEnv::lastUpdateChanged);
        env->domain.set(QStringLiteral("other"));
        env->isOnline.set(true);
        env->lastUpdate.set(1700000100);
        QCOMPARE(mirror.domain(), QStringLiteral("other"));
        QCOMPARE(mirror.isOnline(), true);
        QCOMPARE(mirror.lastUpdate(), 1700000100);
        QCOMPARE(domain.size() + online.size() + updated.size(), 3);
    }

    void shiftCountsAsOpenUntilTheFirstChange()
    {
        QmlAppEnv mirror(env.get());
        // No shift has been set yet, and the mirror reports open. The closed shift (100, 200) then
        // turns it to closed and (300, 0) back to open, which makes the two signals counted below.
        QVERIFY(mirror.isGeneralShiftOpened());
        QSignalSpy changed(&mirror, &QmlAppEnv::isGeneralShiftOpenedChanged);
        env->generalShift.set(shift(100, 200));
        QVERIFY(!mirror.isGeneralShiftOpened());
        env->generalShift.set(shift(300, 0));
        QVERIFY(mirror.isGeneralShiftOpened());
        QCOMPARE(changed.size(), 2);
    }

    // The screen follows a close made in the second the shift was opened.
    void shiftClosedInItsOpeningSecondShowsClosed()
    {
        Shift open = shift(100, 0);
        open.updated_at = 100;
        env->generalShift.set(open);
        QmlAppEnv mirror(env.get());
        QVERIFY(mirror.isGeneralShiftOpened());
        Shift closed = open;
        // The uuid, created_at and updated_at all stay as they were; only closed_at goes from 0 to
        // 100. A comparison by uuid and update time would take the two shifts for the same and
        // miss the close.
        closed.closed_at = 100;
        env->generalShift.set(closed);
        QVERIFY(!mirror.isGeneralShiftOpened());
    }

    void shiftSetOnAnotherThreadArrivesOnTheMainThread()
    {
        QmlAppEnv mirror(env.get());
        QThread *receivedOn = nullptr;
        // The direct connection runs the lambda on whichever thread emits the signal. A default
        // connection would queue it to this object's thread and so hide an emission from the
        // worker.
        connect(&mirror, &QmlAppEnv::isGeneralShiftOpenedChanged, this, [&] { receivedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        std::thread worker([this] { env->generalShift.set(shift(100, 200)); });
        worker.join();
        QTRY_VERIFY(!mirror.isGeneralShiftOpened());
        QCOMPARE(receivedOn, QThread::currentThread());
    }

    void userNamesComeFromTheUserList()
    {
        BoardSeed seed(db->service().database());
        seed.user(7, QStringLiteral("Анна"), QStringLiteral("Смирнова"), QStringLiteral("Повар"));
        QmlAppEnv mirror(env.get());
        QSignalSpy role(&mirror, &QmlAppEnv::userRoleNameChanged);
        QSignalSpy first(&mirror, &QmlAppEnv::userFirstnameChanged);
        QSignalSpy last(&mirror, &QmlAppEnv::userLastnameChanged);

        // The row is in the database but the list has not been loaded, so the user's change is
        // announced while the names are still empty.
        env->user.set(userWithId(7));
        QCOMPARE(role.size(), 1);
        QCOMPARE(mirror.userFirstname(), QString());

        // Loading the list announces the role and names a second time, now with the values of user
        // 7.
        awaitFuture(env->userModel.update());
        QCOMPARE(role.size(), 2);
        QCOMPARE(first.size(), 2);
        QCOMPARE(last.size(), 2);
        QCOMPARE(mirror.userRoleName(), QStringLiteral("Повар"));
        QCOMPARE(mirror.userFirstname(), QStringLiteral("Анна"));
        QCOMPARE(mirror.userLastname(), QStringLiteral("Смирнова"));

        // The list holds no user 99: the names must become empty rather than keep those of user 7.
        env->user.set(userWithId(99));
        QCOMPARE(role.size(), 3);
        QCOMPARE(mirror.userRoleName(), QString());
        QCOMPARE(mirror.userFirstname(), QString());
        // The changed row is not the current user's, yet the role is announced again: a change in
        // the list is relayed without checking whom it concerns.
        Q_EMIT env->userModel.dataChanged(env->userModel.index(0, 0), env->userModel.index(0, 0));
        QCOMPARE(role.size(), 4);
    }

    void writingAnnouncesEvenTheHeldValue()
    {
        QmlAppEnv mirror(env.get());
        QSignalSpy domain(&mirror, &QmlAppEnv::domainChanged);
        QVERIFY(mirror.setProperty("domain", QStringLiteral("x")));
        // The same value again still emits, so 2 signals are expected. The write stays in the
        // mirror: the environment's own domain remains empty.
        QVERIFY(mirror.setProperty("domain", QStringLiteral("x")));
        QCOMPARE(domain.size(), 2);
        QCOMPARE(env->domain.get(), QString());
    }

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<AppEnv> env;
};

KV_TEST_GUILESS_MAIN(TestQmlAppEnv)
#include "tst_qmlappenv.moc"
