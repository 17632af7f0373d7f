// The counters of the MQTT message proof kept in their file: what a restart
// takes up, how large the file may grow, a damaged or unwritable file, and
// this terminal's own counters after its clock is set back.

#include "services/syncdb/mqtt/mqttmessageproof.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Secret("point-secret-0123456789abcdefghij");
const QString Topic = QStringLiteral("demo/point/5");
constexpr qint64 Now = 1'800'000'000'000;

// A message of `from`, signed by a proof of its own with the counter `counter`.
QJsonObject signedBy(const QString &from, qint64 counter)
{
    MqttMessageProof sender(Secret);
    return sender.sign(Topic, {{"from", from}, {"content", QJsonObject{}}}, counter);
}

qint64 counterOf(const QJsonObject &message)
{
    return message.value("auth").toObject().value("counter").toString().toLongLong();
}

} // namespace

class TestMqttMessageProof : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every sender heard and taken up again: the first 256 go as the newest
    // come, so the file never holds more than 256 lines of bounded length.
    void theFileHoldsAtMostTheCapOfSenders()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        MqttMessageProof proof(Secret);
        proof.keepIn(path);
        const QString longName(MqttMessageProof::MaxSenderChars, QLatin1Char('n'));
        for (int i = 0; i < 1000; ++i) {
            const QString sender = longName.left(longName.size() - 4) + QString::number(1000 + i);
            QCOMPARE(proof.check(Topic, signedBy(sender, Now - 1000 + i), Now), MqttMessageProof::Verdict::Valid);
        }
        QCOMPARE(proof.check(Topic, signedBy(longName + "x", Now), Now), MqttMessageProof::Verdict::Unsigned);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), MqttMessageProof::MaxSenders);
        QVERIFY(file.size() <= MqttMessageProof::MaxSenders * (MqttMessageProof::MaxSenderChars + 16));

        // Taken up after a restart: the newest 256 senders refuse what was
        // taken from them; a sender forgotten by the cap is no longer known.
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path);
        const QString newest = longName.left(longName.size() - 4) + QStringLiteral("1999");
        QCOMPARE(restarted.check(Topic, signedBy(newest, Now - 1), Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(Topic, signedBy(newest, Now), Now), MqttMessageProof::Verdict::Valid);
        const QString first = longName.left(longName.size() - 4) + QStringLiteral("1000");
        QCOMPARE(restarted.check(Topic, signedBy(first, Now - 1000), Now), MqttMessageProof::Verdict::Valid);
    }

    // A damaged file keeps the whole lines it holds and nothing else.
    void aDamagedFileKeepsItsWholeLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1799999999000 pk-T2\n-1800000000000 pk-T3\n18x0000000000 pk-T4\n1800000000000\n"
                   " 1800000000000 pk-T5\n1800000000000 \n1799999999500 pk-T6");
        file.close();
        MqttMessageProof proof(Secret);
        proof.keepIn(path);
        QCOMPARE(proof.check(Topic, signedBy("pk-T2", Now - 1000), Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(proof.check(Topic, signedBy("pk-T6", Now - 500), Now), MqttMessageProof::Verdict::Replayed);
        for (const char *sender : {"pk-T3", "pk-T4", "pk-T5"})
            QCOMPARE(proof.check(Topic, signedBy(sender, Now - 100), Now), MqttMessageProof::Verdict::Valid);
    }

    // A counter that cannot be written is not taken: the message is refused
    // and taken once the file can be written again.
    void aMessageThatCannotBeRecordedIsRefused()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MqttMessageProof proof(Secret);
        proof.keepIn(dir.filePath(QStringLiteral("file/mqtt-counters")));
        const QJsonObject message = signedBy("pk-T2", Now);
        QCOMPARE(proof.check(Topic, message, Now), MqttMessageProof::Verdict::Unrecorded);
        proof.keepIn(dir.filePath(QStringLiteral("mqtt-counters")));
        QCOMPARE(proof.check(Topic, message, Now), MqttMessageProof::Verdict::Valid);
    }

    // A message whose pass failed is forgotten in the file too: after a
    // restart it is taken when it comes again, and what was taken is not.
    void aForgottenMessageIsTakenAfterARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        MqttMessageProof proof(Secret);
        proof.keepIn(path);
        const QJsonObject taken = signedBy("pk-T2", Now - 10);
        const QJsonObject failed = signedBy("pk-T2", Now - 5);
        QCOMPARE(proof.check(Topic, taken, Now), MqttMessageProof::Verdict::Valid);
        QCOMPARE(proof.check(Topic, failed, Now), MqttMessageProof::Verdict::Valid);
        proof.forget(failed);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path);
        QCOMPARE(restarted.check(Topic, taken, Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(Topic, failed, Now), MqttMessageProof::Verdict::Valid);
    }

    // This terminal's counters go on above the last it signed, across a
    // restart with its clock set back 11 minutes too.
    void ownCountersGrowAcrossARestartWithTheClockSetBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        qint64 last = 0;
        {
            MqttMessageProof proof(Secret);
            proof.keepIn(path);
            for (int i = 0; i < 3; ++i)
                last = counterOf(proof.sign(Topic, {{"from", "pk-T1"}}, Now));
        }
        QCOMPARE(last, Now + 2);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path);
        QCOMPARE(counterOf(restarted.sign(Topic, {{"from", "pk-T1"}}, Now - 11 * 60 * 1000)), Now + 3);
    }
};

QTEST_GUILESS_MAIN(TestMqttMessageProof)
#include "tst_mqttmessageproof.moc"
