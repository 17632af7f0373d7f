#include "failurenotifierspy.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "shared/appexception.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The record of applied steps decides between a fresh install and an upgrade:
// when it exists but cannot be read, the start stops instead of recording every
// step over an older schema.
class TestDBServiceRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreadableRecordStopsTheStart()
    {
        TestDatabase db;
        db.migrate();
        const QVariant steps = db.scalar(QStringLiteral("SELECT COUNT(*) FROM migrations"));
        QVERIFY(steps.toInt() > 0);

        // Another process holds the file exclusively (write-ahead logging with an
        // exclusive locking mode keeps every other connection out).
        db.service().database().close();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            other.setDatabaseName(db.path());
            QVERIFY(other.open());
            QSqlQuery hold(other);
            QVERIFY(hold.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
            QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY2(hold.exec(QStringLiteral("UPDATE migrations SET name = name WHERE id = 1")),
                     qPrintable(hold.lastError().text()));

            db.reopen(createMigrations(), createCumulativeMigration());
            FailureNotifierSpy spy;
            QVERIFY_THROWS_EXCEPTION(AppException, db.service().run());
            QCOMPARE(spy.text, QStringLiteral("Неудалось привести базу данных в актуальное состояние. Миграция migrations"));

            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            hold.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));

        // Once the file is free again the same start is a no-op.
        db.reopen(createMigrations(), createCumulativeMigration());
        db.migrate();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM migrations")), steps);
    }
};

KV_TEST_GUILESS_MAIN(TestDBServiceRecord)
#include "tst_dbservicerecord.moc"
