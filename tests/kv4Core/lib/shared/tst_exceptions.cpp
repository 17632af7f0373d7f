/*
 * Checks that each exception class turns its input into the user-facing text, description and code
 * that callers read, and that the objects survive a trip through a QFuture. The database and code
 * cases are table-driven: a _data method fills rows and Qt runs the method of the same name once
 * per row. The last test throws inside a pool thread and catches in the test thread, where
 * waitForFinished() rethrows the stored exception.
 */
#include "shared/appexception.h"
#include "shared/dbexception.h"
#include "shared/kvexception.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QFuture>
#include <QSqlError>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

class TestExceptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dbExceptionTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("connection") << int(QSqlError::ConnectionError) << "Ошибка подключения к базе данных";
        QTest::newRow("statement") << int(QSqlError::StatementError) << "Синтаксическая ошибка SQL";
        QTest::newRow("transaction") << int(QSqlError::TransactionError) << "Ошибка транзакции";
        // An unknown error type shares the connection text; the "unknown database error" text
        // belongs to NoError.
        QTest::newRow("unknown") << int(QSqlError::UnknownError) << "Ошибка подключения к базе данных";
        QTest::newRow("none") << int(QSqlError::NoError) << "Неизвестная ошибка базы данных";
    }
    void dbExceptionTexts()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        const auto errorType = QSqlError::ErrorType(type);
        // QSqlError takes the driver text first, yet the expected description puts the database
        // text first: "driver" and "db" give "db driver". NoError gets two empty texts, so its
        // description must be empty.
        const QSqlError error(errorType == QSqlError::NoError ? QString() : QStringLiteral("driver"),
                              errorType == QSqlError::NoError ? QString() : QStringLiteral("db"), errorType);
        const DBException e(error);
        QCOMPARE(e.text(), text);
        QCOMPARE(e.description(), errorType == QSqlError::NoError ? QString() : QStringLiteral("db driver"));
    }

    void kvExceptionTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "Не удалось найти строку";
        QTest::newRow("1") << 1 << "Смена открыта больше чем 24 часа";
        QTest::newRow("2") << 2 << "Неизвестная бизнес ошибка";
        QTest::newRow("3") << 3 << "ККТ не выбран";
        QTest::newRow("4") << 4 << "Ошибка ККТ";
        // Codes without a text of their own, such as -7, fall back to the text of code 2, while
        // code() still returns the original number.
        QTest::newRow("negative") << -7 << "Неизвестная бизнес ошибка";
    }
    void kvExceptionTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const KVException e(code);
        QCOMPARE(e.text(), text);
        QCOMPARE(e.code(), code);
        QVERIFY(e.description().isEmpty());
    }

    void rootAndTextException()
    {
        QCOMPARE(AppException().text(), QStringLiteral("Неизвестная ошибка"));
        QVERIFY(AppException().description().isEmpty());
        const TextException empty(QString(), QStringLiteral("d"));
        QVERIFY(empty.text().isEmpty());
        QCOMPARE(empty.description(), QStringLiteral("d"));
    }

    // The whole exception, class and data, crosses a thread inside a future.
    void crossesThreadsInFuture()
    {
        // The lambda only throws, so its return type is spelled out; otherwise it would be deduced
        // as void and not fit QFuture<int>.
        QFuture<int> future = QtConcurrent::run([]() -> int {
            throw DBException(QSqlError(QStringLiteral("drv"), QStringLiteral("near x"), QSqlError::StatementError));
        });
        // Both strings stay empty if nothing is thrown, so the comparisons after the try block
        // fail in that case too.
        QString text, description;
        try {
            future.waitForFinished();
        } catch (const DBException &e) {
            text = e.text();
            description = e.description();
        }
        QCOMPARE(text, QStringLiteral("Синтаксическая ошибка SQL"));
        QCOMPARE(description, QStringLiteral("near x drv"));

        QFuture<void> kv = QtConcurrent::run([] { throw KVException(3); });
        try {
            kv.waitForFinished();
            QFAIL("no exception");
        } catch (const KVException &e) {
            QCOMPARE(e.code(), 3);
        }
    }
};

KV_TEST_GUILESS_MAIN(TestExceptions)
#include "tst_exceptions.moc"
