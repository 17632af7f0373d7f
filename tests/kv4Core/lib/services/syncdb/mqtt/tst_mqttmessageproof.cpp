// The sealed MQTT messages of a point: what opens and what does not, what a
// broker login sees of them, the client id; the counters kept in their file:
// what a restart takes up, how large the file may grow, a damaged, missing or
// unwritable file, a full disk, and this terminal's own counters after its
// clock is set back.

#include "services/syncdb/mqtt/mqttmessageproof.h"
#include "services/syncdb/mqtt/mqttseal.h"
#include "testcaseregistry.h"

#include "logcapture.h"
#include "mqttwire.h"
#include "smalltmpfs.h"

#include <QJsonDocument>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray Secret("point-secret-0123456789abcdefghij");
const QString Topic = QStringLiteral("demo/point/5");
constexpr qint64 Now = 1'800'000'000'000;
// The first start, an hour before: long enough for its floor to be over.
constexpr qint64 Start = Now - 3'600'000;

// What `sender` seals of `message` at `nowMs`, as a receiver opens it (from the wire's terms).
QJsonObject sealedBy(MqttMessageProof &sender, const QJsonObject &message, qint64 nowMs)
{
    return MqttWire::opened(Secret, Topic, sender.seal(Topic, message, nowMs)).value_or(QJsonObject{});
}

// A message of `from`, sealed by a proof of its own with the counter `counter`.
QJsonObject signedBy(const QString &from, qint64 counter)
{
    MqttMessageProof sender(Secret);
    return sealedBy(sender, {{"from", from}, {"content", QJsonObject{}}}, counter);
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
    // A payload opens only whole, with the secret it was sealed with and on
    // the topic it was sealed for; what this terminal seals opens by the
    // wire's terms, and what is sealed by them opens here. A broker login
    // sees no byte of the message in it.
    void aSealedPayloadOpensOnlyWhole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("verdict");
        QTest::newRow("as sealed") << "none" << int(MqttMessageProof::Verdict::Valid);
        QTest::newRow("another topic") << "topic" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("another secret") << "secret" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("one bit of the ciphertext") << "cipher" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("one bit of the nonce") << "nonce" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("one bit of the tag") << "tag" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("cut by a byte") << "cut" << int(MqttMessageProof::Verdict::Unproven);
        QTest::newRow("header only") << "header" << int(MqttMessageProof::Verdict::Unsigned);
        QTest::newRow("another version") << "version" << int(MqttMessageProof::Verdict::Unsigned);
        QTest::newRow("plain JSON") << "plain" << int(MqttMessageProof::Verdict::Unsigned);
        QTest::newRow("sealed text that is no JSON") << "text" << int(MqttMessageProof::Verdict::Unproven);
    }
    void aSealedPayloadOpensOnlyWhole()
    {
        QFETCH(QString, change);
        QFETCH(int, verdict);
        const QJsonObject message{{"from", "pk-T2"},
                                  {"content", QJsonObject{{"order", QJsonArray{QJsonObject{{"uuid", "o-17"},
                                                                                          {"status", "packaged"}}}}}}};
        MqttMessageProof sender(Secret);
        QByteArray payload = sender.seal(Topic, message, Now);
        QString topic = Topic;
        const auto flip = [&](qsizetype at) { payload[at] = char(payload.at(at) ^ 0x01); };
        if (change == "topic")
            topic = Topic + QStringLiteral("/heartbeat");
        else if (change == "secret")
            payload = MqttMessageProof(QByteArray("other-secret-0123456789abcdefghij")).seal(Topic, message, Now);
        else if (change == "cipher")
            flip(MqttSeal::HeaderBytes + MqttSeal::NonceBytes + 3);
        else if (change == "nonce")
            flip(MqttSeal::HeaderBytes);
        else if (change == "tag")
            flip(payload.size() - 1);
        else if (change == "cut")
            payload.chop(1);
        else if (change == "header")
            payload = payload.left(MqttSeal::HeaderBytes);
        else if (change == "version")
            flip(MqttSeal::HeaderBytes - 1);
        else if (change == "plain")
            payload = QJsonDocument(message).toJson(QJsonDocument::Compact);
        else if (change == "text")
            payload = MqttSeal::seal(MqttSeal::messageKey(Secret), Topic, "not json");

        MqttMessageProof receiver(Secret);
        QJsonObject opened;
        QCOMPARE(int(receiver.unseal(topic, payload, &opened)), verdict);
        if (verdict != int(MqttMessageProof::Verdict::Valid))
            return;
        QCOMPARE(opened.value("content"), message.value("content"));
        QCOMPARE(opened.value("auth").toObject().value("counter").toString(), QString::number(Now));
        QCOMPARE(MqttWire::opened(Secret, Topic, payload).value_or(QJsonObject{}), opened);
        for (const QByteArray seen : {"pk-T2", "o-17", "packaged", "order", "content", "auth", "\"from\""})
            QVERIFY2(!payload.contains(seen), seen.constData());
        // A terminal of the previous version reads it as text that is no JSON, and refuses it.
        QVERIFY(QJsonDocument::fromJson(payload).isNull());
        // Sealed by the wire's terms: opens here, with the counter it carries.
        QCOMPARE(receiver.unseal(Topic, MqttWire::sealed(Secret, Topic, message, 77, Now), &opened),
                 MqttMessageProof::Verdict::Valid);
        QCOMPARE(opened.value("auth").toObject().value("counter").toString(), QStringLiteral("77"));
        // Two seals of one message differ (a nonce of their own).
        QVERIFY(sender.seal(Topic, message, Now) != sender.seal(Topic, message, Now));
    }

    // The client id at the broker is the wire's derivation from the secret
    // and the sender: it names neither, and differs with either.
    void theClientIdIsDerivedFromTheSecret()
    {
        const QString id = MqttSeal::clientId(Secret, QStringLiteral("pk-T1"));
        QCOMPARE(id, MqttWire::clientId(Secret, QStringLiteral("pk-T1")));
        QCOMPARE(id.size(), 32);
        QVERIFY(!id.contains(QLatin1String("T1")));
        QVERIFY(id != MqttSeal::clientId(Secret, QStringLiteral("pk-T2")));
        QVERIFY(id != MqttSeal::clientId(QByteArray("other-secret-0123456789abcdefghij"), QStringLiteral("pk-T1")));
        QCOMPARE(MqttSeal::clientId({}, QStringLiteral("pk-T1")), QString());
    }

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
            QCOMPARE(proof.check(signedBy(sender, Now - 1000 + i), Now), MqttMessageProof::Verdict::Valid);
        }
        QCOMPARE(proof.check(signedBy(longName + "x", Now), Now), MqttMessageProof::Verdict::Unsigned);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        // Besides the senders: the floor of the first start, and the checksum.
        QVERIFY(lines.first().startsWith("floor "));
        QVERIFY(lines.last().startsWith("sum "));
        QCOMPARE(lines.size(), MqttMessageProof::MaxSenders + 2);
        QVERIFY(file.size() <= MqttMessageProof::MaxSenders * (MqttMessageProof::MaxSenderChars + 16) + 128);
        proof.settle();

        // Taken up after a restart: the newest 256 senders refuse what was
        // taken from them; a sender forgotten by the cap is no longer known.
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
        const QString newest = longName.left(longName.size() - 4) + QStringLiteral("1999");
        QCOMPARE(restarted.check(signedBy(newest, Now - 1), Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(signedBy(newest, Now), Now), MqttMessageProof::Verdict::Valid);
        const QString first = longName.left(longName.size() - 4) + QStringLiteral("1000");
        QCOMPARE(restarted.check(signedBy(first, Now - 1000), Now), MqttMessageProof::Verdict::Valid);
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
                        ahead.seal(Topic, {{"from", sender}}, at + 1'000'000);
                        message = sealedBy(ahead, {{"from", sender}, {"content", QJsonObject{}}}, at);
                    }
                    QCOMPARE(proof.check(message, at), MqttMessageProof::Verdict::Valid);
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
            const MqttMessageProof::Verdict verdict = restarted.check(message, restart);
            QVERIFY2(verdict == MqttMessageProof::Verdict::Replayed || verdict == MqttMessageProof::Verdict::BeforeStart,
                     MqttMessageProof::reason(verdict));
        }
        // Signed after the restart: taken, from every sender, also one never heard.
        for (const QString sender : {"pk-T2", "pk-T3", "pk-T4", "pk-T9"}) {
            MqttMessageProof fresh(Secret);
            fresh.seal(Topic, {{"from", sender}}, restart + 1'000'000 * (sender == QLatin1String("pk-T3")));
            const QJsonObject message = sealedBy(fresh, {{"from", sender}, {"content", QJsonObject{}}}, restart + 5);
            QCOMPARE(restarted.check(message, restart + 10), MqttMessageProof::Verdict::Valid);
        }

        // Restarted again a little later: the old messages stay refused.
        MqttMessageProof again(Secret);
        QCOMPARE(again.keepIn(path, restart + 20'000), MqttMessageProof::Kept::Whole);
        for (const QJsonObject &message : std::as_const(taken))
            QVERIFY(again.check(message, restart + 20'000) != MqttMessageProof::Verdict::Valid);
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
        QCOMPARE(proof.check(message, Now), MqttMessageProof::Verdict::Unrecorded);
        proof.keepIn(dir.filePath(QStringLiteral("mqtt-counters")), Start);
        QCOMPARE(proof.check(message, Now), MqttMessageProof::Verdict::Valid);
    }

    // A full disk: the message whose counter cannot be written is refused
    // and its failure reported, the old file stays whole, a restart still refuses what was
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
        QStringList faults;
        {
            MqttMessageProof proof(Secret);
            proof.reportFaultsTo([&faults](const QString &error) { faults << error; });
            QCOMPARE(proof.keepIn(path, Start), MqttMessageProof::Kept::Missing);
            QCOMPARE(proof.check(before, Now), MqttMessageProof::Verdict::Valid);
            const QByteArray old = contentOf(path);
            QVERIFY(disk.fill());
            QCOMPARE(proof.check(refused, Now), MqttMessageProof::Verdict::Unrecorded);
            QCOMPARE(proof.check(refused, Now), MqttMessageProof::Verdict::Unrecorded);
            QCOMPARE(contentOf(path), old);
            QCOMPARE(faults.size(), 2);
            QVERIFY2(faults.first().contains(QLatin1String("No space left")), qPrintable(faults.first()));
        }
        MqttMessageProof restarted(Secret);
        QCOMPARE(restarted.keepIn(path, Now + 1000), MqttMessageProof::Kept::Whole);
        QCOMPARE(restarted.check(before, Now + 1000), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(refused, Now + 1000), MqttMessageProof::Verdict::Unrecorded);
        disk.free();
        QCOMPARE(restarted.check(refused, Now + 1000), MqttMessageProof::Verdict::Valid);
        QCOMPARE(restarted.check(refused, Now + 1000), MqttMessageProof::Verdict::Replayed);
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
        QCOMPARE(proof.check(taken, Now), MqttMessageProof::Verdict::Valid);
        QCOMPARE(proof.check(failed, Now), MqttMessageProof::Verdict::Valid);
        proof.forget(failed);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
        QCOMPARE(restarted.check(taken, Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(failed, Now), MqttMessageProof::Verdict::Valid);
    }

    // This terminal's counters go on above the last it signed, across a
    // restart with its clock set back 11 minutes too: right above it after a
    // stop, above the mark written ahead after a kill.
    void ownCountersGrowAcrossARestartWithTheClockSetBack_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<qint64>("next");
        QTest::newRow("stopped") << true << Now + 3;
        QTest::newRow("killed") << false << Now + MqttMessageProof::KeepAhead + 1;
    }
    void ownCountersGrowAcrossARestartWithTheClockSetBack()
    {
        QFETCH(bool, stopped);
        QFETCH(qint64, next);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        qint64 last = 0;
        {
            MqttMessageProof proof(Secret);
            proof.keepIn(path, Start);
            for (int i = 0; i < 3; ++i)
                last = counterOf(sealedBy(proof, {{"from", "pk-T1"}}, Now));
            if (stopped)
                proof.settle();
        }
        QCOMPARE(last, Now + 2);
        MqttMessageProof restarted(Secret);
        restarted.keepIn(path, Now);
        QCOMPARE(counterOf(sealedBy(restarted, {{"from", "pk-T1"}}, Now - 11 * 60 * 1000)), next);
    }

    // A sender's stream of messages writes the file once per KeepAhead of
    // its counters, not once a message, and the replay guarantee holds: after
    // a stop a restart refuses exactly what was taken; after a kill it also
    // refuses the counters up to the mark written ahead, and takes the next.
    void aStreamWritesTheFileOncePerStepAhead_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<qint64>("firstTaken");
        QTest::newRow("stopped") << true << qint64(3000);
        // The last mark written ahead: at counter 2002, the first above the mark before (1000 + 1001).
        QTest::newRow("killed") << false << qint64(2002 + MqttMessageProof::KeepAhead + 1);
    }
    void aStreamWritesTheFileOncePerStepAhead()
    {
        QFETCH(bool, stopped);
        QFETCH(qint64, firstTaken);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mqtt-counters"));
        constexpr int Messages = 3000;
        int writes = 0;
        {
            MqttMessageProof proof(Secret);
            proof.keepIn(path, Start);
            QByteArray file = contentOf(path);
            for (int i = 0; i < Messages; ++i) {
                QCOMPARE(proof.check(signedBy("pk-T2", Now + i), Now), MqttMessageProof::Verdict::Valid);
                sealedBy(proof, {{"from", "pk-T1"}}, Now + i);
                const QByteArray now = contentOf(path);
                writes += now != file;
                file = now;
            }
            // A write a step for each of the two senders, and none between.
            QVERIFY2(writes <= 2 * (Messages / MqttMessageProof::KeepAhead + 1), qPrintable(QString::number(writes)));
            if (stopped)
                proof.settle();
        }
        MqttMessageProof restarted(Secret);
        QCOMPARE(restarted.keepIn(path, Now), MqttMessageProof::Kept::Whole);
        QCOMPARE(restarted.check(signedBy("pk-T2", Now + Messages - 1), Now), MqttMessageProof::Verdict::Replayed);
        for (qint64 counter = Messages; counter < firstTaken; ++counter)
            QCOMPARE(restarted.check(signedBy("pk-T2", Now + counter), Now), MqttMessageProof::Verdict::Replayed);
        QCOMPARE(restarted.check(signedBy("pk-T2", Now + firstTaken), Now), MqttMessageProof::Verdict::Valid);
        QCOMPARE(counterOf(sealedBy(restarted, {{"from", "pk-T1"}}, Now)), Now + firstTaken);
    }
};

KV_TEST_GUILESS_MAIN(TestMqttMessageProof)
#include "tst_mqttmessageproof.moc"
