// The service menu's daily access code: the plain rule without a secret, a
// keyed code with one, and the check the menu asks of the native side.

#include "buildsettings.h"
#include "servicemenucode.h"
#include "testcaseregistry.h"

#include <QTest>

class TestServiceMenuCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutSecretDayAndMonthReversed_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("code");
        QTest::newRow("13 December") << QDate(2026, 12, 13) << "2131";
        QTest::newRow("1 February") << QDate(2027, 2, 1) << "2010";
        QTest::newRow("31 January") << QDate(2027, 1, 31) << "1013";
    }

    void withoutSecretDayAndMonthReversed()
    {
        QFETCH(QDate, date);
        QFETCH(QString, code);
        QCOMPARE(ServiceMenuCode::codeFor(date, {}), code);
    }

    // With a secret the code is four digits that the date alone does not give.
    void secretKeysTheCode()
    {
        const QByteArray secret("point-secret");
        QSet<QString> codes;
        for (QDate date(2026, 12, 1); date <= QDate(2026, 12, 31); date = date.addDays(1)) {
            const QString code = ServiceMenuCode::codeFor(date, secret);
            QCOMPARE(code.size(), 4);
            QVERIFY2(code.toInt() >= 0 && code.at(0).isDigit() && code.at(3).isDigit(), qPrintable(code));
            QCOMPARE(ServiceMenuCode::codeFor(date, secret), code);
            QVERIFY(ServiceMenuCode::codeFor(date, QByteArray("other-secret")) != code
                    || ServiceMenuCode::codeFor(date, {}) != code);
            codes.insert(code);
        }
        QVERIFY(codes.size() > 20);
        QVERIFY(ServiceMenuCode::codeFor(QDate(2026, 12, 13), secret) != QStringLiteral("2131"));
    }

    void todaysCodeOpensTheMenu()
    {
        const QString today = ServiceMenuCode::codeFor(QDate::currentDate(), QByteArrayLiteral(KV_SERVICE_MENU_SECRET));
        QVERIFY(ServiceMenuCode::isValid(today));
        const QString other = QStringLiteral("%1").arg((today.toInt() + 1) % 10000, 4, 10, QLatin1Char('0'));
        QVERIFY(!ServiceMenuCode::isValid(other));
        QVERIFY(!ServiceMenuCode::isValid(QString()));
        QVERIFY(!ServiceMenuCode::isValid(today + QLatin1Char('0')));
    }
};

KV_TEST_GUILESS_MAIN(TestServiceMenuCode)
#include "tst_servicemenucode.moc"
