// The counters of the MQTT message proof kept in their file: what a restart
// takes up, how large the file may grow, a damaged, missing or unwritable
// file, a full disk, and this terminal's own counters after its clock is set
// back.

#include "services/syncdb/mqtt/mqttmessageproof.h"

#include "logcapture.h"
#include "smalltmpfs.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Secret("point-secret-0123456789abcdefghij");
const QString Topic = QStringLiteral("demo/point/5");
constexpr qint64 Now = 1'800'000'000'000;
// The first start, an hour before: long enough for its floor to be over.
constexpr qint64 Start = Now - 3'600'000;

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

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// `file` with the counter of `sender` ten times as high.
QByteArray raised(const QByteArray &file, const QByteArray &sender)
{
    QList<QByteArray> lines = file.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith(' ' + sender))
            line = QByteArray::number(line.left(line.indexOf(' ')).toLongLong() * 10) + ' ' + sender;
    }
    return lines.join('\n');
}

void overwrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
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
        proof.keepIn(path, Start);
        const QString longName(MqttMessageProof::MaxSenderChars, QLatin1Char('n'));
        for (int i = 0; i < 1000; ++i) {
            const QString sender = longName.left(longName.size() - 4) + QString::number(1000 + i);
            QCOMPARE(proof.check(Topic, signedBy(sender, Now - 1000 + i), Now), MqttMessageProof::Verdict::Valid);
        }
        QCOMPARE(proof.check(Topic, signedBy(longName + "x", Now), Now), MqttMessageProof::Verdict::Unsigned);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        // Besides the senders: the floor of the first start, and the checksum.
        QVERIFY(lines.first().startsWith("floor "));
        QVERIFY(lines.last().startsWith("sum "));
        QCOMPARE(lines.size(), MqttMessageProof::MaxSenders + 2);
        QVERIFY(file.size() <= MqttMessageProof::MaxSenders * (MqttMessageProof::MaxSenderChars + 16) + 128);

        // Taken up after a restart: the newest 256 senders refuse what was
        // taken from them; a sender forgotten by the cap is no longer known.
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
        const QString newest = longName.left(longName.size() - 4) + QStringLiteral("1999");
        QCOMPARE(restarted.check(Topic, signedBy(newest, Now - 1), Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(Topic, signedBy(newest, Now), Now), MqttMessageProof::Verdict::Valid);
        const QString first = longName.left(longName.size() - 4) + QStringLiteral("1000");
        QCOMPARE(restarted.check(Topic, signedBy(first, Now - 1000), Now), MqttMessageProof::Verdict::Valid);
    }

    // A counter file missing or damaged opens no replay: nothing signed
    // before the restart is taken again, from any sender, while what is
    // signed after it passes; the file is whole again at once (a second
    // restart keeps the floor). A counter raised by hand breaks the checksum.
    void aDamagedCounterFileOpensNoReplay_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("kept");
        QTest::newRow("deleted") << "delete" << int(MqttMessageProof::Kept::Missing);
        QTest::newRow("truncated to 0") << "empty" << int(MqttMessageProof::Kept::Damaged);
        QTest::newRow("cut mid-line") << "cut" << int(MqttMessageProof::Kept::Damaged);
        QTest::newRow("garbage") << "garbage" << int(MqttMessageProof::Kept::Damaged);
        QTest::newRow("one counter 10 times too high") << "raise" << int(MqttMessageProof::Kept::Damaged);
        QTest::newRow("whole") << "none" << int(MqttMessageProof::Kept::Whole);
    }
    void aDamagedCounterFileOpensNoReplay()
    {
        QFETCH(QString, damage);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        // Taken before the restart: three senders, the last message of each
        // a minute before it; pk-T3's counter is far above its clock.
        const qint64 restart = Now + 60'000;
        QList<QJsonObject> taken;
        {
            MqttMessageProof proof(Secret);
            QCOMPARE(proof.keepIn(path, Now - 120'000), MqttMessageProof::Kept::Missing);
            for (const QString sender : {"pk-T2", "pk-T3", "pk-T4"}) {
                for (qint64 at : {Now - 60'000, Now - 30'000, Now}) {
                    QJsonObject message = signedBy(sender, at);
                    if (sender == QLatin1String("pk-T3")) {
                        MqttMessageProof ahead(Secret);
                        ahead.sign(Topic, {{"from", sender}}, at + 1'000'000);
                        message = ahead.sign(Topic, {{"from", sender}, {"content", QJsonObject{}}}, at);
                    }
                    QCOMPARE(proof.check(Topic, message, at), MqttMessageProof::Verdict::Valid);
                    taken << message;
                }
            }
        }
        const QByteArray whole = contentOf(path);
        if (damage == QLatin1String("delete"))
            QVERIFY(QFile::remove(path));
        else if (damage == QLatin1String("empty"))
            overwrite(path, {});
        else if (damage == QLatin1String("cut"))
            overwrite(path, whole.left(whole.indexOf('\n') + 6));
        else if (damage == QLatin1String("garbage"))
            overwrite(path, QByteArray(200, '\x7f') + "\n\xff\xfe not a counter\n");
        else if (damage == QLatin1String("raise"))
            overwrite(path, raised(whole, "pk-T2"));

        MqttMessageProof restarted(Secret);
        QCOMPARE(int(restarted.keepIn(path, restart)), kept);
        for (const QJsonObject &message : std::as_const(taken)) {
            const MqttMessageProof::Verdict verdict = restarted.check(Topic, message, restart);
            QVERIFY2(verdict == MqttMessageProof::Verdict::Replayed || verdict == MqttMessageProof::Verdict::BeforeStart,
                     MqttMessageProof::reason(verdict));
        }
        // Signed after the restart: taken, from every sender, also one never heard.
        for (const QString sender : {"pk-T2", "pk-T3", "pk-T4", "pk-T9"}) {
            MqttMessageProof fresh(Secret);
            fresh.sign(Topic, {{"from", sender}}, restart + 1'000'000 * (sender == QLatin1String("pk-T3")));
            const QJsonObject message = fresh.sign(Topic, {{"from", sender}, {"content", QJsonObject{}}}, restart + 5);
            QCOMPARE(restarted.check(Topic, message, restart + 10), MqttMessageProof::Verdict::Valid);
        }

        // Restarted again a little later: the old messages stay refused.
        MqttMessageProof again(Secret);
        QCOMPARE(again.keepIn(path, restart + 20'000), MqttMessageProof::Kept::Whole);
        for (const QJsonObject &message : std::as_const(taken))
            QVERIFY(again.check(Topic, message, restart + 20'000) != MqttMessageProof::Verdict::Valid);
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
        proof.keepIn(dir.filePath(QStringLiteral("file/mqtt-counters")), Start);
        const QJsonObject message = signedBy("pk-T2", Now);
        QCOMPARE(proof.check(Topic, message, Now), MqttMessageProof::Verdict::Unrecorded);
        proof.keepIn(dir.filePath(QStringLiteral("mqtt-counters")), Start);
        QCOMPARE(proof.check(Topic, message, Now), MqttMessageProof::Verdict::Valid);
    }

    // A full disk: the message whose counter cannot be written is refused
    // and logged, the old file stays whole, a restart still refuses what was
    // taken before, and the refused message is taken when it comes again
    // once there is room.
    void aFullDiskRefusesTheMessageAndKeepsTheFile()
    {
        SmallTmpfs disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString path = disk.filePath(QStringLiteral("mqtt-counters"));
        const QJsonObject before = signedBy("pk-T2", Now - 10);
        const QJsonObject refused = signedBy("pk-T3", Now - 5);
        LogCapture log;
        {
            MqttMessageProof proof(Secret);
            QCOMPARE(proof.keepIn(path, Start), MqttMessageProof::Kept::Missing);
            QCOMPARE(proof.check(Topic, before, Now), MqttMessageProof::Verdict::Valid);
            const QByteArray old = contentOf(path);
            QVERIFY(disk.fill());
            QCOMPARE(proof.check(Topic, refused, Now), MqttMessageProof::Verdict::Unrecorded);
            QCOMPARE(proof.check(Topic, refused, Now), MqttMessageProof::Verdict::Unrecorded);
            QCOMPARE(contentOf(path), old);
            const QList<LogCapture::Record> errors = log.matching(QStringLiteral("[MQTT] op=store status=error"));
            QCOMPARE(errors.size(), 2);
            QCOMPARE(errors.first().level, int(LogCritical));
            QVERIFY2(errors.first().message.contains(QLatin1String("No space left")), qPrintable(errors.first().message));
        }
        MqttMessageProof restarted(Secret);
        QCOMPARE(restarted.keepIn(path, Now + 1000), MqttMessageProof::Kept::Whole);
        QCOMPARE(restarted.check(Topic, before, Now + 1000), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(Topic, refused, Now + 1000), MqttMessageProof::Verdict::Unrecorded);
        disk.free();
        QCOMPARE(restarted.check(Topic, refused, Now + 1000), MqttMessageProof::Verdict::Valid);
        QCOMPARE(restarted.check(Topic, refused, Now + 1000), MqttMessageProof::Verdict::Replayed);
    }

    // A message whose pass failed is forgotten in the file too: after a
    // restart it is taken when it comes again, and what was taken is not.
    void aForgottenMessageIsTakenAfterARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        MqttMessageProof proof(Secret);
        proof.keepIn(path, Start);
        const QJsonObject taken = signedBy("pk-T2", Now - 10);
        const QJsonObject failed = signedBy("pk-T2", Now - 5);
        QCOMPARE(proof.check(Topic, taken, Now), MqttMessageProof::Verdict::Valid);
        QCOMPARE(proof.check(Topic, failed, Now), MqttMessageProof::Verdict::Valid);
        proof.forget(failed);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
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
            proof.keepIn(path, Start);
            for (int i = 0; i < 3; ++i)
                last = counterOf(proof.sign(Topic, {{"from", "pk-T1"}}, Now));
        }
        QCOMPARE(last, Now + 2);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
        QCOMPARE(counterOf(restarted.sign(Topic, {{"from", "pk-T1"}}, Now - 11 * 60 * 1000)), Now + 3);
    }
};

QTEST_GUILESS_MAIN(TestMqttMessageProof)
#include "tst_mqttmessageproof.moc"
