#include "flowbench.h"
#include "logcapture.h"
#include "services/useraccess/useraccessservice.h"

#include <QTest>

// The immediate check of an action against the signed-in user's rights string.
class TestUserAccessService : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<FlowBench> m_bench;

private Q_SLOTS:
    void initTestCase() { m_bench = std::make_unique<FlowBench>(); }
    void cleanupTestCase() { m_bench.reset(); }

    void accessTo_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << "aaaaaaaa" << "remove_db" << true;
        QTest::newRow("refused") << "aaaaaadaa" << "remove_db" << false;
        QTest::newRow("pin asked") << "aaaaaaia" << "remove_db" << true;
        QTest::newRow("other mark") << "aaaaaaxa" << "remove_db" << true;
        QTest::newRow("past the end") << "aaa" << "remove_db" << true;
        QTest::newRow("no rights string") << "" << "remove_db" << false;
        QTest::newRow("first position") << "daaaaaaa" << "open_shift" << false;
        QTest::newRow("neighbour refused") << "aaaaaaad" << "remove_db" << true;
        QTest::newRow("last code") << QString(27, QLatin1Char('a')) + "d" << "remove_item" << false;
        QTest::newRow("a view is no action") << "aaaaaaaa" << "view_stats_shifts" << false;
        QTest::newRow("unknown") << "aaaaaaaa" << "drop_everything" << false;
    }
    void accessTo()
    {
        QFETCH(QString, access);
        QFETCH(QString, action);
        QFETCH(bool, granted);
        // A user value equal to the held one would not replace it.
        static int nextId = 1;
        User user;
        user.id = nextId++;
        user.access = access;
        m_bench->env().user.set(user);
        QCOMPARE(m_bench->core().userAccess()->accessTo(action), granted);
    }

    void unknownNamesAndCodesAreLogged()
    {
        LogCapture log;
        UserAccessService *service = m_bench->core().userAccess();
        QVERIFY(!service->accessTo(QStringLiteral("drop_everything")));
        QVERIFY(!service->accessTo(3));
        const auto records = log.matching(QStringLiteral("[USERACCESS] op=check status=unknown action="));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).message, QStringLiteral("[USERACCESS] op=check status=unknown action=\"drop_everything\""));
        QCOMPARE(records.at(1).message, QStringLiteral("[USERACCESS] op=check status=unknown action=3"));
        QCOMPARE(records.at(0).level, int(LogCritical));
        QCOMPARE(records.at(0).function, QStringLiteral("UserAccessService::accessTo"));
    }
};

QTEST_GUILESS_MAIN(TestUserAccessService)

#include "tst_useraccessservice.moc"
