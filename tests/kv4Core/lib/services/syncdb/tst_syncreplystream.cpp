#include "gzipbomb.h"
#include "memorybounds.h"
#include "services/kvapi/networkexception.h"
#include "services/syncdb/syncreplyreader.h"
#include "services/syncdb/syncreplystream.h"
#include "shared/kktlogsarchive/gzip.h"
#include "shared/kktlogsarchive/gzipinflater.h"
#include "shared/textexception.h"
#include "testcaseregistry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

namespace {

// What a reader made of a reply: "<table>:<row as compact JSON>" and "end:<table>", in order.
struct Taken
{
    QStringList events;
    bool ok = true;
    bool complete = false;
    QJsonObject members;
};

Taken readInPieces(const QByteArray &text, const QList<qsizetype> &cuts)
{
    Taken taken;
    SyncReplyReader reader(
        [&](const QString &table, const QJsonObject &row) {
            taken.events << table + QLatin1Char(':') + QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact));
        },
        [&](const QString &table) { taken.events << QStringLiteral("end:") + table; });
    qsizetype from = 0;
    for (qsizetype cut : cuts + QList<qsizetype>{text.size()}) {
        taken.ok = reader.read(text.mid(from, cut - from)) && taken.ok;
        from = cut;
    }
    taken.complete = reader.isComplete();
    taken.members = reader.members();
    return taken;
}

// The same, as Qt's own parser reads the whole text.
Taken readWhole(const QByteArray &text)
{
    Taken taken;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    taken.ok = taken.complete = error.error == QJsonParseError::NoError && doc.isObject();
    QJsonObject object = doc.object();
    const QJsonValue tables = object.take(QStringLiteral("tables"));
    taken.members = object;
    // The reader keeps the reply's order of tables; these texts list them in ascending order.
    const QJsonObject byName = tables.toObject();
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        if (!it.value().isArray())
            continue;
        for (const QJsonValue &row : it.value().toArray())
            taken.events << it.key() + QLatin1Char(':')
                                + QString::fromUtf8(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact));
        taken.events << QStringLiteral("end:") + it.key();
    }
    return taken;
}

// Texts JSON escapes, braces inside texts, nesting, rows that are no objects,
// tables that are no arrays, members before and after "tables".
const QByteArray Reply = "{\"before\": [1, {\"k\": \"}\"}], \"tables\": {\"a\": [{\"uuid\": \"1\", "
                         "\"t\": \"a \\\"quoted\\\" {brace} [x]\", \"n\": -1.5e2},\n"
                         "  {\"uuid\":\"2\",\"nested\":{\"k\":[1,2,{\"z\":null}]},\"b\":true}, 7, \"text\", [1]],\n"
                         "  \"b\": [], \"c\": null, \"d\": {\"x\": [1]}, \"e\": [{\"uuid\": \"3\", "
                         "\"u\": \"\\u00e9\\\\\"}]},\n"
                         "  \"timestamp\": 1700000000, \"other\": {\"k\": \"v\"}, \"flag\": false}";

} // namespace

class TestSyncReplyStream : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Read whole or cut anywhere, a reply gives what Qt's parser finds in it:
    // every row of every table that is an array (an element that is no object
    // being an empty row), each table's end, and the members beside "tables".
    void piecesGiveWhatTheWholeGives_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::newRow("whole") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("seven") << 7;
        QTest::newRow("byte by byte") << int(Reply.size());
    }
    void piecesGiveWhatTheWholeGives()
    {
        QFETCH(int, pieces);
        const Taken expected = readWhole(Reply);
        QVERIFY(expected.ok);
        QList<qsizetype> cuts;
        for (int i = 1; i < pieces; ++i)
            cuts << Reply.size() * i / pieces;
        const Taken taken = readInPieces(Reply, cuts);
        QVERIFY(taken.ok);
        QVERIFY(taken.complete);
        QCOMPARE(taken.events, expected.events);
        QCOMPARE(taken.members, expected.members);
    }

    // Every place a cut can fall, in random documents of rows.
    void everyCutOfRandomRepliesReadsAlike()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo() << "seed" << seed;
        QRandomGenerator random(seed);
        for (int round = 0; round < 30; ++round) {
            QJsonObject tables;
            for (int t = 0; t < random.bounded(1, 4); ++t) {
                QJsonArray rows;
                for (int r = 0; r < random.bounded(0, 5); ++r) {
                    QString text;
                    for (int c = 0; c < random.bounded(0, 12); ++c)
                        text += QChar(QStringLiteral("ab\"\\{}[],: \n\u00e9\u044f").at(random.bounded(14)));
                    rows.append(QJsonObject{{"uuid", QString::number(r)}, {"text", text}, {"n", random.bounded(100.0)},
                                            {"list", QJsonArray{text, r, QJsonValue()}}});
                }
                tables.insert(QStringLiteral("t%1").arg(t), rows);
            }
            const QByteArray text = QJsonDocument(QJsonObject{{"tables", tables}, {"timestamp", round}})
                                        .toJson(random.bounded(2) ? QJsonDocument::Compact : QJsonDocument::Indented);
            const Taken expected = readWhole(text);
            for (qsizetype cut = 0; cut <= text.size(); ++cut) {
                const Taken taken = readInPieces(text, {cut});
                QVERIFY2(taken.ok && taken.complete, qPrintable(QString::number(cut)));
                QCOMPARE(taken.events, expected.events);
                QCOMPARE(taken.members, expected.members);
            }
        }
    }

    // A text that is not one whole object is refused, wherever it goes wrong;
    // what was read before the fault was handed over.
    void faultsAreFound_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readOk");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("an array") << QByteArray("[]") << false;
        QTest::newRow("cut in a row") << QByteArray("{\"tables\": {\"a\": [{\"uuid\": \"1\"") << true;
        QTest::newRow("cut after the tables") << QByteArray(R"({"tables": {}, "timestamp": 1)") << true;
        QTest::newRow("a broken row") << QByteArray(R"({"tables": {"a": [{"uuid": }]}})") << false;
        QTest::newRow("no colon") << QByteArray(R"({"tables" {}})") << false;
        QTest::newRow("two commas") << QByteArray(R"({"tables": {"a": [{},,{}]}})") << false;
        QTest::newRow("a word") << QByteArray(R"({"timestamp": nope})") << false;
        QTest::newRow("text after") << QByteArray(R"({"tables": {}} x)") << false;
        QTest::newRow("a second object") << QByteArray(R"({} {})") << false;
        QTest::newRow("a key that is no text") << QByteArray(R"({1: 2})") << false;
    }
    void faultsAreFound()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readOk);
        const Taken taken = readInPieces(text, {});
        QCOMPARE(taken.ok, readOk);
        QVERIFY(!taken.complete);
    }

    // With a bound of 40 bytes a value: a row, a table's name, a member or
    // the members kept together past it fail the reading as too large,
    // whether the text comes whole or a byte at a time; a value at the bound
    // and values after a long one are read.
    void aValuePastTheBoundIsTooLarge_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooLarge");
        const QByteArray forty(32, 'x'); // in {"k":"..."}, a row of 40 bytes
        QTest::newRow("a row at the bound") << QByteArray("{\"tables\": {\"a\": [{\"k\":\"" + forty + "\"}]}}") << false;
        QTest::newRow("a row past it") << QByteArray("{\"tables\": {\"a\": [{\"k\":\"" + forty + "x\"}]}}") << true;
        QTest::newRow("rows each at it") << QByteArray("{\"tables\": {\"a\": [{\"k\":\"" + forty + "\"}, {\"k\":\"" + forty
                                                       + "\"}]}}")
                                         << false;
        QTest::newRow("a table's name") << QByteArray("{\"tables\": {\"" + forty + forty + "\": []}}") << true;
        QTest::newRow("a member") << QByteArray("{\"m\": \"" + forty + forty + "\"}") << true;
        QTest::newRow("members together") << QByteArray("{\"m\": \"" + forty.left(20) + "\", \"n\": \"" + forty.left(20)
                                                        + "\"}")
                                          << true;
    }
    void aValuePastTheBoundIsTooLarge()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooLarge);
        for (const bool bytewise : {false, true}) {
            SyncReplyReader reader([](const QString &, const QJsonObject &) {}, [](const QString &) {});
            reader.setMaxValueBytes(40);
            bool ok = true;
            for (qsizetype from = 0; from < text.size() && ok; from += bytewise ? 1 : text.size())
                ok = reader.read(QByteArrayView(text).sliced(from, bytewise ? 1 : text.size()));
            QCOMPARE(ok, !tooLarge);
            QCOMPARE(reader.tooLarge(), tooLarge);
            QCOMPARE(reader.isComplete(), !tooLarge);
        }
    }

    // Gzip inflated a piece at a time gives the bytes inflated whole, and a
    // damaged stream is told.
    void gzipInflatesInPieces()
    {
        QByteArray text;
        for (int i = 0; i < 20000; ++i)
            text += QByteArray::number(i * 7919 % 10007) + ',';
        const QByteArray packed = gzipCompress(text, 6);
        for (qsizetype step : {qsizetype(1), qsizetype(13), qsizetype(4096), packed.size()}) {
            GzipInflater inflater;
            QByteArray out;
            const auto take = [&out](QByteArrayView bytes) {
                out += bytes;
                return bytes.size() <= GzipInflater::ChunkBytes;
            };
            for (qsizetype from = 0; from < packed.size(); from += step)
                QVERIFY(inflater.inflate(packed.mid(from, step), take));
            QVERIFY(inflater.finished());
            QCOMPARE(out, text);
        }
        GzipInflater damaged;
        QByteArray broken = packed;
        broken[20] = char(broken[20] ^ 0x5a);
        broken[21] = char(broken[21] ^ 0x33);
        bool ok = true;
        for (qsizetype from = 0; from < broken.size() && ok; from += 64)
            ok = damaged.inflate(broken.mid(from, 64), [](QByteArrayView) { return true; });
        QVERIFY(!ok || !damaged.finished());
        // Stopped by what takes the bytes: nothing more is inflated.
        GzipInflater stopped;
        int chunks = 0;
        QVERIFY(!stopped.inflate(packed, [&chunks](QByteArrayView) { return ++chunks < 2; }));
        QCOMPARE(chunks, 2);
        QVERIFY(!stopped.inflate(packed, [](QByteArrayView) { return true; }));
    }

    // The stream writes a table's rows in batches of at most BatchRows in
    // reply order, the first and the last batch marked (an empty table
    // writes nothing), whether the reply comes gzip or plain, and its future
    // yields the members beside the tables.
    void rowsAreWrittenInBatchesAsTheyArrive_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }
    void rowsAreWrittenInBatchesAsTheyArrive()
    {
        QFETCH(bool, gzip);
        const int rows = SyncReplyStream::BatchRows * 2 + 17;
        QJsonArray orders;
        for (int i = 0; i < rows; ++i)
            orders.append(QJsonObject{{"uuid", QString::number(i)}});
        const QByteArray text = QJsonDocument(QJsonObject{{"tables", QJsonObject{{"empty", QJsonArray()},
                                                                                   {"order", orders},
                                                                                   {"z", QJsonArray{QJsonObject{}}}}},
                                                          {"timestamp", 42}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray body = gzip ? gzipCompress(text, 6) : text;
        QStringList batches;
        QStringList uuids;
        auto stream = std::make_shared<SyncReplyStream>(
            [&](const QString &table, const QJsonArray &batch, bool first, bool last) {
                QVERIFY(batch.size() <= SyncReplyStream::BatchRows);
                batches << QStringLiteral("%1 %2%3%4").arg(table).arg(batch.size()).arg(first ? " first" : "").arg(last ? " last" : "");
                for (const QJsonValue &row : batch)
                    uuids << row.toObject().value("uuid").toString();
            },
            [](std::function<void()> work) { work(); });
        stream->begin(gzip ? "gzip" : "", body.size());
        for (qsizetype from = 0; from < body.size(); from += 333)
            stream->append(body.mid(from, 333));
        QFuture<QJsonObject> done = stream->finish();
        QVERIFY(done.isFinished());
        QCOMPARE(done.result(), QJsonObject({{"timestamp", 42}}));
        const QString full = QString::number(SyncReplyStream::BatchRows);
        QCOMPARE(batches, QStringList({"order " + full + " first", "order " + full, "order 17 last", "z 1 first last"}));
        QStringList expected;
        for (int i = 0; i < rows; ++i)
            expected << QString::number(i);
        QCOMPARE(uuids.mid(0, rows), expected);
    }

    // A reply cut short, damaged, in a coding never asked for, or whose write
    // fails, ends in the failure that says so.
    void aFailedReplyIsTold_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<int>("error");
        const QByteArray whole = R"({"tables": {"order": [{"uuid": "1"}]}, "timestamp": 1})";
        QTest::newRow("cut") << QByteArray() << whole.left(20) << false << int(NetworkException::ReplyParseError);
        QTest::newRow("gzip cut") << QByteArray("gzip") << gzipCompress(whole, 6).left(12) << false
                                  << int(NetworkException::ReplyParseError);
        QTest::newRow("not gzip") << QByteArray("gzip") << whole << false << int(NetworkException::ReplyParseError);
        QTest::newRow("brotli") << QByteArray("br") << whole << false
                                << int(NetworkException::UnknownContentEncodingError);
        QTest::newRow("write fails") << QByteArray() << whole << true << -1;
    }
    void aFailedReplyIsTold()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(bool, writeFails);
        QFETCH(int, error);
        auto stream = std::make_shared<SyncReplyStream>(
            [&](const QString &, const QJsonArray &, bool, bool) {
                if (writeFails)
                    throw TextException(QStringLiteral("disk full"), QString());
            },
            [](std::function<void()> work) { work(); });
        stream->begin(encoding, body.size());
        stream->append(body);
        QFuture<QJsonObject> done = stream->finish();
        QVERIFY(done.isFinished());
        try {
            done.waitForFinished();
            QFAIL("the reply was taken");
        } catch (const NetworkException &e) {
            QCOMPARE(e.error, error);
        } catch (const TextException &e) {
            QVERIFY(writeFails);
            QCOMPARE(e.text(), QStringLiteral("disk full"));
        }
    }

    // A small gzip reply that inflates past a bound, handed over in pieces
    // as the network brings them: one endless value (a row's text, a member,
    // a table's name) past the bound of a value, blanks or rows past the
    // bound of the reply. The reading ends with ReplyTooLargeError at the
    // bound, the stream gives up on the transfer (resume called, nothing
    // more wanted), and the process's memory stays within 256 MiB. A value
    // just below the bound is taken. The real bound of a value; the reply's
    // is lowered (the text is read alike whatever the bound, and reading 4 GiB
    // of it takes longer than a test should).
    void aReplyPastItsBoundIsRefused_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<qint64>("fillerBytes");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<qint64>("replyBound");
        QTest::addColumn<bool>("taken");
        const qint64 value = SyncReplyReader::MaxValueBytes;
        const qint64 reply = SyncReplyStream::MaxReplyBytes;
        const qint64 endless = qint64(4) * 1024 * 1024 * 1024;
        QTest::newRow("endless row") << QByteArray("{\"tables\": {\"order\": [{\"uuid\": \"1\", \"comment\": \"")
                                     << QByteArray("x") << endless << QByteArray() << reply << false;
        QTest::newRow("endless member") << QByteArray("{\"timestamp\": \"") << QByteArray("7") << endless
                                        << QByteArray() << reply << false;
        QTest::newRow("endless table name") << QByteArray("{\"tables\": {\"") << QByteArray("t") << endless
                                            << QByteArray() << reply << false;
        QTest::newRow("endless nesting") << QByteArray(R"({"tables": {"order": [)") << QByteArray("[") << endless
                                         << QByteArray() << reply << false;
        QTest::newRow("blanks past the reply") << QByteArray(R"({"tables": {"order": [)") << QByteArray(" ")
                                               << endless << QByteArray() << qint64(256 * 1024 * 1024) << false;
        QTest::newRow("rows past the reply") << QByteArray(R"({"tables": {"order": [)")
                                             << QByteArray(R"({"uuid": "x"},)") << qint64(1024) * 1024 * 1024
                                             << QByteArray() << qint64(16 * 1024 * 1024) << false;
        QTest::newRow("a row just below the bound")
            << QByteArray("{\"tables\": {\"order\": [{\"uuid\": \"1\", \"comment\": \"") << QByteArray("x") << value - 64
            << QByteArray("\"}]}, \"timestamp\": 5}") << reply << true;
    }
    void aReplyPastItsBoundIsRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, filler);
        QFETCH(qint64, fillerBytes);
        QFETCH(QByteArray, tail);
        QFETCH(qint64, replyBound);
        QFETCH(bool, taken);
        const QByteArray body = GzipBomb::make(head, filler, fillerBytes, tail, taken);
        QVERIFY(!body.isEmpty());
        QVERIFY2(body.size() < fillerBytes / 100, qPrintable(QString::number(body.size())));
        qint64 rows = 0;
        auto stream = std::make_shared<SyncReplyStream>(
            [&rows](const QString &, const QJsonArray &batch, bool, bool) { rows += batch.size(); },
            [](std::function<void()> work) { work(); });
        stream->setLimits(replyBound, SyncReplyReader::MaxValueBytes);
        int resumed = 0;
        stream->setResume([&resumed] { ++resumed; });
        QCoreApplication::processEvents();
        MemoryBounds::resetPeak();
        const qint64 before = MemoryBounds::peakResidentBytes();
        QElapsedTimer clock;
        clock.start();
        stream->begin("gzip", body.size());
        qsizetype sent = 0;
        constexpr qsizetype Piece = 256 * 1024; // as the transfer hands it over
        for (; sent < body.size() && stream->wantsMore(); sent += Piece)
            stream->append(body.mid(sent, Piece));
        QFuture<QJsonObject> done = stream->finish();
        QVERIFY(done.isFinished());
        const qint64 peak = MemoryBounds::peakResidentBytes();
        qInfo("%lld bytes of gzip (%lld inflated): %lld ms, %lld KiB resident before, %lld KiB at most", qint64(body.size()),
              qint64(head.size() + fillerBytes + tail.size()), clock.elapsed(), before / 1024, peak / 1024);
        if (MemoryBounds::hold)
            QVERIFY2(peak < 256 * 1024 * 1024, qPrintable(QString::number(peak)));
        if (taken) {
            QCOMPARE(done.result(), QJsonObject({{"timestamp", 5}}));
            QCOMPARE(rows, 1);
            QVERIFY(!stream->hasGivenUp());
            return;
        }
        try {
            done.waitForFinished();
            QFAIL("the reply was taken");
        } catch (const NetworkException &e) {
            QCOMPARE(e.error, int(NetworkException::ReplyTooLargeError));
            QCOMPARE(e.text(), QStringLiteral("Ответ сервера слишком велик"));
        }
        QVERIFY(stream->hasGivenUp());
        QVERIFY(!stream->wantsMore());
        QVERIFY(sent < body.size());
        QTRY_COMPARE(resumed, 1);
    }

    // Past MaxQueuedBytes waiting, the stream asks for no more until it has
    // read them, and then asks for the rest again.
    void aSlowWriterHoldsTheConnectionBack()
    {
        std::function<void()> pending;
        int resumed = 0;
        auto stream = std::make_shared<SyncReplyStream>([](const QString &, const QJsonArray &, bool, bool) {},
                                                        [&](std::function<void()> work) { pending = std::move(work); });
        stream->setResume([&] { ++resumed; });
        stream->begin("", -1);
        const QByteArray head = R"({"tables": {"order": [)";
        stream->append(head);
        QByteArray rows;
        while (rows.size() < SyncReplyStream::MaxQueuedBytes)
            rows += R"({"uuid": "x"},)";
        stream->append(rows);
        QVERIFY(!stream->wantsMore());
        QVERIFY(pending);
        std::exchange(pending, {})();
        QVERIFY(stream->wantsMore());
        QTRY_COMPARE(resumed, 1);
        stream->append(R"({"uuid": "y"}]}})");
        QFuture<QJsonObject> done = stream->finish();
        std::exchange(pending, {})();
        QVERIFY(done.isFinished());
        QCOMPARE(done.result(), QJsonObject());
    }
};

KV_TEST_GUILESS_MAIN(TestSyncReplyStream)
#include "tst_syncreplystream.moc"
