#include "services/syncdb/shared/ownlines.h"
#include "testcaseregistry.h"

#include <QTest>

// The records this terminal created are told once each, only those, and
// only the newest are kept.
class TestOwnLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachIsToldOnce()
    {
        OwnLines own;
        own.note({QStringLiteral("a"), QStringLiteral("b")});
        own.note({QStringLiteral("a")});
        QCOMPARE(own.takeToTell({QStringLiteral("a"), QStringLiteral("c")}), QStringList{QStringLiteral("a")});
        QCOMPARE(own.takeToTell({QStringLiteral("a")}), QStringList());
        QCOMPARE(own.takeToTell({QStringLiteral("b")}), QStringList{QStringLiteral("b")});
    }

    void theOldestGoBeyondWhatIsKept()
    {
        OwnLines own;
        QStringList uuids;
        for (qsizetype i = 0; i <= OwnLines::Kept; ++i)
            uuids << QString::number(i);
        own.note(uuids);
        QCOMPARE(own.takeToTell({QStringLiteral("0"), QStringLiteral("1"), QString::number(OwnLines::Kept)}),
                 (QStringList{QStringLiteral("1"), QString::number(OwnLines::Kept)}));
    }
};

KV_TEST_GUILESS_MAIN(TestOwnLines)
#include "tst_ownlines.moc"
