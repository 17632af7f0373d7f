// The terminals of one sales point converge: three terminal cores as programs
// of their own (tests/peerterminal) and the back-office emulator end with the
// same rows of the four order tables, whatever order the changes reached them
// in and however often.

#include "backofficefixture.h"
#include "peernetwork.h"
#include "testcaseregistry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

using Terminal = PeerNetwork::Terminal;

const QStringList Tables{QStringLiteral("order"), QStringLiteral("receipt"), QStringLiteral("receipt_item"),
                         QStringLiteral("receipt_item_recipe_change")};

// A value as the rows of a terminal (read from SQLite) and of the back office
// (as the terminals sent it) both hold it: no value, 0, false and the empty
// text alike; numbers by their value.
QString plain(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 0)
            return {};
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    const QString text = value.toString();
    return text == QLatin1String("0") ? QString() : text;
}

// What one random edit may change in each table, with the values it may choose.
struct Field
{
    const char *table;
    const char *name;
    QJsonArray values;
};

const QList<Field> &fields()
{
    static const QList<Field> all{
        {"order", "status", {"created", "packaged", "given"}},
        {"order", "comment", {"", "с собой", "к окну", "без лука"}},
        {"order", "discount_base_sum", {0, 5000, 70000}},
        {"order", "is_printed_predcheck", {true, false}},
        {"receipt", "type", {"sell", "return"}},
        {"receipt", "is_printed", {true, false}},
        {"receipt", "discount_id", {0, 3, 4}},
        {"receipt_item", "quantity", {1, 1.5, 2, 0.25}},
        {"receipt_item", "comment", {"", "острое", "без соли"}},
        {"receipt_item", "status", {"pending", "preparing", "ready"}},
        {"receipt_item", "price", {42000, 11000, 0}},
        {"receipt_item_recipe_change", "quantity", {1, 2, 0.5}},
        {"receipt_item_recipe_change", "is_removed", {true, false}},
        {"receipt_item_recipe_change", "recipe_change_to_id", {7, 8}},
    };
    return all;
}

// The columns compared between the replicas: what the edits change and the version's time.
QStringList comparedColumns(const QString &table)
{
    QStringList columns{QStringLiteral("uuid"), QStringLiteral("updated_at")};
    for (const Field &field : fields()) {
        if (table == QLatin1String(field.table))
            columns << QLatin1String(field.name);
    }
    return columns;
}

struct Record
{
    QString table;
    QString uuid;
};

// The records of the test: two orders, each with a receipt of two lines, each
// line with one recipe change.
struct Point
{
    QList<Record> records;
    QList<QPair<QString, QJsonObject>> creations;

    explicit Point(qint64 at)
    {
        const QString shift = QStringLiteral("5a4b3c2d-0000-4000-8000-000000000001");
        for (int o = 1; o <= 2; ++o) {
            const QString order = QStringLiteral("c0000000-0000-4000-8000-00000000000%1").arg(o);
            const QString receipt = QStringLiteral("c1000000-0000-4000-8000-00000000000%1").arg(o);
            add(QStringLiteral("order"), order,
                {{"shift_uuid", shift}, {"number", QString::number(900 + o)}, {"status", "created"}}, at);
            add(QStringLiteral("receipt"), receipt,
                {{"shift_uuid", shift}, {"order_uuid", order}, {"type", "sell"}}, at);
            for (int i = 1; i <= 2; ++i) {
                const QString item = QStringLiteral("c2000000-0000-4000-8000-0000000000%1%2").arg(o).arg(i);
                add(QStringLiteral("receipt_item"), item,
                    {{"receipt_uuid", receipt}, {"menu_id", 1}, {"quantity", 1}, {"status", "pending"}}, at);
                add(QStringLiteral("receipt_item_recipe_change"),
                    QStringLiteral("c3000000-0000-4000-8000-0000000000%1%2").arg(o).arg(i),
                    {{"receipt_item_uuid", item}, {"quantity", 1}, {"recipe_change_to_id", 7}}, at);
            }
        }
    }

    void add(const QString &table, const QString &uuid, QJsonObject row, qint64 at)
    {
        row.insert(QStringLiteral("uuid"), uuid);
        row.insert(QStringLiteral("created_at"), at);
        row.insert(QStringLiteral("updated_at"), at);
        records << Record{table, uuid};
        creations << qMakePair(table, row);
    }
};

QJsonObject parseAnswer(const QString &answer, const QString &verb)
{
    if (!answer.startsWith(verb + QLatin1Char(' ')))
        return {};
    return QJsonDocument::fromJson(answer.mid(verb.size() + 1).toUtf8()).object();
}

// The compared columns of the test's records of `table`, by uuid, as `rows` holds them.
QHash<QString, QStringList> comparable(const QString &table, const QList<QJsonObject> &rows, const Point &point)
{
    QSet<QString> wanted;
    for (const Record &record : point.records) {
        if (record.table == table)
            wanted.insert(record.uuid);
    }
    QHash<QString, QStringList> result;
    for (const QJsonObject &row : rows) {
        const QString uuid = row.value(QLatin1String("uuid")).toString();
        if (!wanted.contains(uuid))
            continue;
        QStringList values;
        for (const QString &column : comparedColumns(table))
            values << plain(row.value(column));
        result.insert(uuid, values);
    }
    return result;
}

QList<QJsonObject> terminalRows(Terminal &terminal, const QString &table)
{
    const QString answer = terminal.command(QStringLiteral("dump ") + table);
    QList<QJsonObject> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(answer.mid(5).toUtf8()).array())
        rows << row.toObject();
    return rows;
}

QByteArray digest(const QList<QHash<QString, QStringList>> &tables)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QHash<QString, QStringList> &table : tables) {
        QStringList uuids = table.keys();
        uuids.sort();
        for (const QString &uuid : std::as_const(uuids))
            hash.addData(table.value(uuid).join(QChar(0x1f)).toUtf8() + '\n');
    }
    return hash.result().toHex();
}

} // namespace

class TestPointConvergence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Three terminals, each on a network of its own so that the test is their
    // network: in every round each makes one to three changes of the same
    // records, nearly all in the round's one second (a few in the second
    // before), and each change set reaches every other terminal through the
    // updater the transports use, in random order, with repeats and with
    // older sets again; now and then one exchanges with the back office.
    // After a quiet exchange of each with the back office, the four order
    // tables are the same on the three and at the back office; every record
    // holds the stamp of its latest change (its second, or one second past the
    // version a terminal replaced when that was not earlier), and an order
    // given with that stamp is given.
    void terminalsAndTheBackOfficeHoldTheSameRows()
    {
        const int rounds = 200;
        const quint32 seed = qEnvironmentVariableIsSet("KV_CONVERGENCE_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("KV_CONVERGENCE_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (KV_CONVERGENCE_SEED repeats a run)", seed);
        QRandomGenerator random(seed);
        QElapsedTimer clock;
        clock.start();

        BackOfficeFixture office;
        PeerNetwork n1(office.port()), n2(office.port()), n3(office.port());
        QList<Terminal *> terminals{&n1.start(QStringLiteral("T1"), 1), &n2.start(QStringLiteral("T2"), 2),
                                    &n3.start(QStringLiteral("T3"), 3)};
        // Seconds ahead of the clock, one per round: the changes of a round share theirs.
        const qint64 base = QDateTime::currentSecsSinceEpoch() + 10;
        Point point(base);
        for (const auto &[table, row] : std::as_const(point.creations))
            QCOMPARE(terminals[0]->command(QStringLiteral("edit %1 %2").arg(table, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact)))),
                     QStringLiteral("ok"));
        const QString created = terminals[0]->command(QStringLiteral("changes")).mid(8);
        QCOMPARE(terminals[1]->command(QStringLiteral("apply ") + created), QStringLiteral("ok"));
        QCOMPARE(terminals[2]->command(QStringLiteral("apply ") + created), QStringLiteral("ok"));

        QHash<QString, qint64> latest;
        QHash<QString, QStringList> statusesAt; // "uuid/second" -> statuses set then
        for (const Record &record : std::as_const(point.records))
            latest.insert(record.uuid, base);
        QStringList sent; // every change set, for repeats
        for (int round = 1; round <= rounds; ++round) {
            const qint64 second = base + round;
            QList<QString> made(3);
            QList<int> edits(3);
            // Every terminal holds the latest version of every record when a
            // round starts; its change of a record is stamped one second past
            // the version it replaces when its own second is not later.
            const QHash<QString, qint64> roundStart = latest;
            for (int k = 0; k < 3; ++k) {
                QHash<QString, qint64> held = roundStart;
                edits[k] = 1 + int(random.bounded(3));
                for (int e = 0; e < edits[k]; ++e) {
                    const Field &field = fields().at(random.bounded(int(fields().size())));
                    QList<Record> candidates;
                    for (const Record &record : std::as_const(point.records)) {
                        if (record.table == QLatin1String(field.table))
                            candidates << record;
                    }
                    const Record &record = candidates.at(random.bounded(int(candidates.size())));
                    const qint64 asked = random.bounded(8) == 0 ? second - 1 : second;
                    const QJsonValue value = field.values.at(random.bounded(int(field.values.size())));
                    const QJsonObject row{{"uuid", record.uuid}, {field.name, value}, {"updated_at", asked}};
                    terminals[k]->send(QStringLiteral("edit %1 %2").arg(
                        record.table, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))));
                    const qint64 at = std::max(asked, held.value(record.uuid) + 1);
                    held[record.uuid] = at;
                    latest[record.uuid] = std::max(latest.value(record.uuid), at);
                    if (QLatin1String(field.name) == QLatin1String("status") && record.table == QLatin1String("order"))
                        statusesAt[record.uuid + QLatin1Char('/') + QString::number(at)] << value.toString();
                }
                terminals[k]->send(QStringLiteral("changes"));
            }
            // The three terminals make their changes at once.
            for (int k = 0; k < 3; ++k) {
                for (int e = 0; e < edits[k]; ++e) {
                    const QString answer = terminals[k]->answer();
                    QVERIFY2(answer == QLatin1String("ok"), qPrintable(answer));
                }
                made[k] = terminals[k]->answer().mid(8);
                QVERIFY(!made[k].isEmpty());
                sent << made[k];
            }
            QList<int> deliveryCount(3);
            for (int j = 0; j < 3; ++j) {
                QStringList deliveries;
                for (int k = 0; k < 3; ++k) {
                    if (k != j)
                        deliveries << made[k];
                    if (random.bounded(2) == 0)
                        deliveries << made[k]; // a repeat (its own set back, too)
                }
                if (random.bounded(3) == 0)
                    deliveries << sent.at(random.bounded(int(sent.size()))); // an older set again
                std::shuffle(deliveries.begin(), deliveries.end(), random);
                for (const QString &changes : std::as_const(deliveries))
                    terminals[j]->send(QStringLiteral("apply ") + changes);
                deliveryCount[j] = int(deliveries.size());
            }
            for (int j = 0; j < 3; ++j) {
                for (int d = 0; d < deliveryCount[j]; ++d)
                    QCOMPARE(terminals[j]->answer(), QStringLiteral("ok"));
            }
            if (round % 10 == 0)
                QCOMPARE(terminals[random.bounded(3)]->command(QStringLiteral("backsync")), QStringLiteral("ok"));
        }
        // Quiet: each exchanges with the back office until it has sent all it
        // holds, then once more round, so that each takes what the others sent.
        for (Terminal *terminal : terminals) {
            for (int pass = 0; terminal->command(QStringLiteral("unsent")) != QLatin1String("unsent 0"); ++pass) {
                QVERIFY2(pass < 500, qPrintable(terminal->id + QLatin1Char(' ') + terminal->command(QStringLiteral("unsent"))));
                QCOMPARE(terminal->command(QStringLiteral("backsync")), QStringLiteral("ok"));
            }
        }
        for (Terminal *terminal : terminals)
            QCOMPARE(terminal->command(QStringLiteral("backsync")), QStringLiteral("ok"));
        qInfo("%d rounds and the quiet exchanges in %lld ms", rounds, clock.elapsed());

        QList<QList<QHash<QString, QStringList>>> replicas(4);
        for (const QString &table : Tables) {
            for (int k = 0; k < 3; ++k)
                replicas[k] << comparable(table, terminalRows(*terminals[k], table), point);
            replicas[3] << comparable(table, office.emulator().tenant().rows(table), point);
        }
        const QStringList names{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"),
                                QStringLiteral("back office")};
        for (int k = 0; k < 4; ++k)
            qInfo("%s: %s", qPrintable(names[k]), digest(replicas[k]).constData());
        for (int t = 0; t < Tables.size(); ++t) {
            QCOMPARE(replicas[0][t].size(), int(std::count_if(point.records.cbegin(), point.records.cend(),
                                                              [&](const Record &r) { return r.table == Tables[t]; })));
            for (int k = 1; k < 4; ++k) {
                for (auto it = replicas[0][t].cbegin(); it != replicas[0][t].cend(); ++it)
                    QVERIFY2(replicas[k][t].value(it.key()) == it.value(),
                             qPrintable(QStringLiteral("%1 %2 %3: %4 | T1: %5")
                                            .arg(names[k], Tables[t], it.key(),
                                                 replicas[k][t].value(it.key()).join(QLatin1Char(',')),
                                                 it.value().join(QLatin1Char(',')))));
            }
        }
        for (int t = 0; t < Tables.size(); ++t) {
            for (auto it = replicas[0][t].cbegin(); it != replicas[0][t].cend(); ++it) {
                QCOMPARE(it.value().at(1).toLongLong(), latest.value(it.key()));
                if (Tables[t] == QLatin1String("order")
                    && statusesAt.value(it.key() + QLatin1Char('/') + QString::number(latest.value(it.key())))
                           .contains(QStringLiteral("given")))
                    QCOMPARE(it.value().at(2), QStringLiteral("given"));
            }
        }
    }

    // Linked over the real peer links: T2 packs an order and gives it in one
    // second, so that the give is stamped one second past the pack, and in
    // that next second T3, whose card still showed the order new, packs it:
    // the give and the stale pack carry the same stamp, which the status
    // further along decides. All three end with the order given, and so does the back
    // office, also after every terminal has exchanged with it again.
    void aStalePackInTheSecondOfAGiveEndsGiven()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        Terminal &t1 = network.start(QStringLiteral("T1"), 1);
        Terminal &t2 = network.start(QStringLiteral("T2"), 2);
        Terminal &t3 = network.start(QStringLiteral("T3"), 3);
        const QList<Terminal *> all{&t1, &t2, &t3};
        QVERIFY(PeerNetwork::waitUntil(
            [&] {
                return std::all_of(all.cbegin(), all.cend(),
                                   [](Terminal *t) { return t->command(QStringLiteral("peers")) == QLatin1String("peers 2"); });
            },
            20000));
        // The give and the stale pack must carry one stamp; a try whose steps
        // crossed a second is made again on another order.
        bool sameStamp = false;
        QString order;
        for (int attempt = 1; attempt <= 3 && !sameStamp; ++attempt) {
            order = QStringLiteral("c9000000-0000-4000-8000-00000000000%1").arg(attempt);
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const QJsonObject row{{"uuid", order}, {"shift_uuid", "5a4b3c2d-0000-4000-8000-000000000001"},
                                  {"number", QString::number(950 + attempt)}, {"status", "created"},
                                  {"created_at", now}, {"updated_at", now}};
            QCOMPARE(t1.command(QStringLiteral("edit order ")
                                + QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))),
                     QStringLiteral("ok"));
            for (Terminal *terminal : all)
                QVERIFY(PeerNetwork::waitUntil(
                    [&] { return terminal->command(QStringLiteral("status ") + order) == QLatin1String("status created"); },
                    10000));
            // The start of a second, so that the three steps fit in it.
            QVERIFY(PeerNetwork::waitUntil([] { return QDateTime::currentMSecsSinceEpoch() % 1000 < 200; }, 3000));
            const qint64 second = QDateTime::currentSecsSinceEpoch();
            QCOMPARE(t2.command(QStringLiteral("pack ") + order), QStringLiteral("packaged"));
            QCOMPARE(t2.command(QStringLiteral("set %1 given").arg(order)), QStringLiteral("ok"));
            QVERIFY(PeerNetwork::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > second; }, 2000));
            QCOMPARE(t3.command(QStringLiteral("set %1 packaged").arg(order)), QStringLiteral("ok"));
            const auto stamp = [&order](Terminal &t) {
                return t.command(QStringLiteral("sql SELECT MAX(CAST(json_extract(body, '$.updated_at') AS INTEGER)) "
                                                "FROM sync WHERE entity_uuid = '%1' AND name = 'order' "
                                                "AND json_extract(body, '$.status') <> 'created'")
                                     .arg(order));
            };
            const QString expected = QStringLiteral("value %1").arg(second + 1);
            sameStamp = stamp(t2) == expected && stamp(t3) == expected;
            if (!sameStamp)
                qInfo("attempt %d: the steps crossed a second, again", attempt);
        }
        QVERIFY(sameStamp);
        for (Terminal *terminal : all)
            QVERIFY2(PeerNetwork::waitUntil(
                         [&] { return terminal->command(QStringLiteral("status ") + order) == QLatin1String("status given"); },
                         10000),
                     qPrintable(terminal->id + QLatin1Char(' ') + terminal->command(QStringLiteral("status ") + order)));
        const auto officeStatus = [&] {
            for (const QJsonObject &row : office.emulator().tenant().rows(QStringLiteral("order"))) {
                if (row.value(QLatin1String("uuid")).toString() == order)
                    return row.value(QLatin1String("status")).toString();
            }
            return QString();
        };
        for (int pass = 0; pass < 2; ++pass) {
            for (Terminal *terminal : all)
                QCOMPARE(terminal->command(QStringLiteral("backsync")), QStringLiteral("ok"));
        }
        QCOMPARE(officeStatus(), QStringLiteral("given"));
        for (Terminal *terminal : all)
            QCOMPARE(terminal->command(QStringLiteral("status ") + order), QStringLiteral("status given"));
    }

    // T1's clock is ten minutes ahead of the back office, T2's is right. T1
    // measures the offset in its exchanges and stamps its changes with the
    // back office's time: the back office cancels an order five minutes after
    // T1 packed it, and the cancellation is the later version on T1, on T2
    // and at the back office, in whatever order the two reach each of them.
    void aClockAheadDoesNotOutlastALaterCancellation()
    {
        BackOfficeFixture office;
        PeerNetwork n1(office.port()), n2(office.port());
        Terminal &ahead = n1.start(QStringLiteral("T1"), 1, {QStringLiteral("--clock-ahead"), QStringLiteral("600")});
        Terminal &right = n2.start(QStringLiteral("T2"), 2);
        const auto json = [](const QJsonObject &object) {
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        };
        const auto handOver = [&] {
            QCOMPARE(right.command(QStringLiteral("apply ") + ahead.command(QStringLiteral("changes")).mid(8)),
                     QStringLiteral("ok"));
        };
        // An exchange tells T1 the back office's time.
        QCOMPARE(ahead.command(QStringLiteral("backsync")), QStringLiteral("ok"));
        const QString order = QStringLiteral("c8000000-0000-4000-8000-000000000001");
        QCOMPARE(ahead.command(QStringLiteral("edit order ")
                               + json({{"uuid", order}, {"shift_uuid", "5a4b3c2d-0000-4000-8000-000000000001"},
                                       {"number", "960"}, {"status", "created"}})),
                 QStringLiteral("ok"));
        handOver();
        QCOMPARE(ahead.command(QStringLiteral("backsync")), QStringLiteral("ok"));

        const qint64 packedAt = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(ahead.command(QStringLiteral("edit order ") + json({{"uuid", order}, {"status", "packaged"}})),
                 QStringLiteral("ok"));
        handOver();
        const auto stored = [&order](Terminal &t) {
            return t.command(QStringLiteral("sql SELECT status || '/' || updated_at FROM `order` WHERE uuid = '%1'").arg(order));
        };
        const QString packed = stored(ahead);
        QVERIFY2(packed.startsWith(QStringLiteral("value packaged/")), qPrintable(packed));
        const qint64 packStamp = packed.section(QLatin1Char('/'), 1).toLongLong();
        QVERIFY2(packStamp >= packedAt - 3 && packStamp <= QDateTime::currentSecsSinceEpoch() + 3,
                 qPrintable(QStringLiteral("packed at %1, stamped %2").arg(packedAt).arg(packStamp)));

        // The back office cancels it five minutes after the pack, before T1's pack reached it.
        const qint64 cancelledAt = packedAt + 300;
        QVERIFY(office.emulator().tenant().upsertRow(
            QStringLiteral("order"), {{"uuid", order}, {"status", "cancelled"}, {"updated_at", cancelledAt}},
            QDateTime::currentSecsSinceEpoch()));
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(ahead.command(QStringLiteral("backsync")), QStringLiteral("ok"));
            QCOMPARE(right.command(QStringLiteral("backsync")), QStringLiteral("ok"));
        }
        const QString cancelled = QStringLiteral("value cancelled/%1").arg(cancelledAt);
        QCOMPARE(stored(ahead), cancelled);
        QCOMPARE(stored(right), cancelled);
        bool atTheBackOffice = false;
        for (const QJsonObject &row : office.emulator().tenant().rows(QStringLiteral("order"))) {
            if (row.value(QLatin1String("uuid")).toString() != order)
                continue;
            QCOMPARE(row.value(QLatin1String("status")).toString(), QStringLiteral("cancelled"));
            QCOMPARE(row.value(QLatin1String("updated_at")).toInteger(), cancelledAt);
            atTheBackOffice = true;
        }
        QVERIFY(atTheBackOffice);
    }

    // The offset T1 measured (its clock ten minutes ahead) is kept: started
    // again while the back office is out of reach, T1 stamps its change with
    // the back office's time before any exchange, not with its own clock.
    void aRestartStampsWithTheKeptOffset()
    {
        BackOfficeFixture office;
        PeerNetwork network(office.port());
        const QStringList ahead{QStringLiteral("--clock-ahead"), QStringLiteral("600")};
        Terminal &first = network.start(QStringLiteral("T1"), 1, ahead);
        QCOMPARE(first.command(QStringLiteral("backsync")), QStringLiteral("ok"));
        QCOMPARE(first.command(QStringLiteral("quit")), QStringLiteral("bye"));
        QVERIFY(PeerNetwork::waitUntil([&] { return !first.isRunning(); }, PeerNetwork::QuitMs));

        Terminal &again = network.start(QStringLiteral("T1"), 1, ahead + QStringList{QStringLiteral("--no-exchange-at-start")});
        // The back office out of reach, and no exchange since the start.
        office.emulator().addFault(QStringLiteral("/v2/sync-db"), BackOfficeEmulator::Fault::close());
        const qsizetype exchanges = office.emulator().requests(QStringLiteral("/v2/sync-db")).size();
        const QString order = QStringLiteral("c8000000-0000-4000-8000-000000000002");
        const qint64 editedAt = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(again.command(QStringLiteral("edit order ")
                               + QString::fromUtf8(QJsonDocument(QJsonObject{
                                                                     {"uuid", order},
                                                                     {"shift_uuid", "5a4b3c2d-0000-4000-8000-000000000001"},
                                                                     {"number", "961"},
                                                                     {"status", "created"}})
                                                       .toJson(QJsonDocument::Compact))),
                 QStringLiteral("ok"));
        const qint64 stamp = again.command(QStringLiteral("sql SELECT updated_at FROM `order` WHERE uuid = '%1'").arg(order))
                                 .mid(6)
                                 .toLongLong();
        QVERIFY2(stamp >= editedAt - 3 && stamp <= QDateTime::currentSecsSinceEpoch() + 3,
                 qPrintable(QStringLiteral("edited at %1, stamped %2").arg(editedAt).arg(stamp)));
        QCOMPARE(office.emulator().requests(QStringLiteral("/v2/sync-db")).size(), exchanges);
    }
};

KV_TEST_GUILESS_MAIN(TestPointConvergence)
#include "tst_pointconvergence.moc"
