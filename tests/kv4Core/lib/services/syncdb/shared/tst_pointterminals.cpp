#include "services/env/pointterminalconfig.h"
#include "services/syncdb/shared/pointterminals.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// The one rule both peer transports ask before taking a change set, a command
// or a run: which senders belong to the sales point.
class TestPointTerminals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void admits_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("terminalUserId"); // -100: the sender announced no terminal (a client)
        QTest::addColumn<QString>("clientName");
        QTest::addColumn<bool>("admitted");
        const QString point = R"([{"terminal_user_id":11,"type":"terminal","name":"Упаковка 1"},)"
                              R"({"terminal_user_id":7,"type":"waiter","name":"Официант 2"}])";
        QTest::newRow("no list: a terminal") << "[]" << 99 << "" << true;
        QTest::newRow("no list: an unknown sender") << "[]" << -100 << "" << true;
        QTest::newRow("listed terminal") << point << 11 << "" << true;
        QTest::newRow("terminal not listed") << point << 12 << "" << false;
        QTest::newRow("terminal with a listed name, not a listed id") << point << 12 << "Упаковка 1" << false;
        QTest::newRow("listed client name") << point << -100 << "Официант 2" << true;
        QTest::newRow("client name not listed") << point << -100 << "Гость" << false;
        QTest::newRow("nothing announced") << point << -100 << "" << false;
        QTest::newRow("no id on either side") << R"([{"name":"без id"}])" << -1 << "" << false;
    }
    void admits()
    {
        QFETCH(QString, list);
        QFETCH(int, terminalUserId);
        QFETCH(QString, clientName);
        QFETCH(bool, admitted);
        const PointTerminalConfig config(QJsonDocument::fromJson(list.toUtf8()).array());
        const std::optional<int> id = terminalUserId == -100 ? std::nullopt : std::optional<int>(terminalUserId);
        QCOMPARE(PointTerminals::admits(config, id, clientName), admitted);
    }
};

KV_TEST_GUILESS_MAIN(TestPointTerminals)
#include "tst_pointterminals.moc"
