/*
 * Checks how entity records turn into SQL literals, bound values and JSON, and how rows and JSON
 * are read back into them. ProbeV2 carries most cases; ProbeV3 has text times, OwnKeysProbe
 * declares base fields of its own, and HandProbe writes its conversions by hand. Property order
 * ties the forms together: a property's index is also its place in the columns, the bound values
 * and the literal tuple, and its bit in changedMask. Reading is tried on throwaway in-memory
 * connections, and the last test writes to a real table and reads back. Setters mark a property as
 * changed, while direct assignment and loading do not.
 */
#include "probeentities.h"
#include "futurewait.h"
#include "testcaseregistry.h"
#include "testdatabase.h"

#include "repos/entityrepo.h"
#include "entities/syncentity.h"
#include "services/db/migrations/migrationsql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

// The literal tuple of a default ProbeV2 with uuid 'u1', one value a column.
const QStringList defaultLiterals = QStringLiteral(
    "NULL,NULL,NULL,NULL,0,NULL,NULL,0,0,0,0,NULL,NULL,NULL,NULL,NULL,'r','u1',0,0").split(QLatin1Char(','));

// Text that does not parse to a JSON object gives an empty object, so a typo in an expected value
// shows up as a failed comparison, not as a parse error.
QJsonObject parse(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Gives -1 for a name ProbeV2 does not have. The result can index columns(), bindValues() and the
// literal tuple directly because the entity's own properties come first there.
int propertyIndex(const QString &name)
{
    return ProbeV2::staticMetaObject.indexOfProperty(name.toLatin1().constData());
}

// Runs one statement on its own in-memory connection and hands the executed
// query, before its first row, to `read`.
template <typename Read>
void withQuery(const QString &select, Read read)
{
    {
        // The inner block makes the query and the database handle go out of scope before the
        // connection is removed; Qt warns about a connection still in use otherwise. The
        // connection name is fixed, so calls must not be nested: a second addDatabase with the
        // same name replaces the first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(select));
        read(query);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
}

// The same, positioned on the first row.
template <typename Read>
void withRow(const QString &select, Read read)
{
    // QVERIFY inside the lambda returns from the lambda only, so a statement without rows is
    // recorded as a failure and `read` is not called.
    withQuery(select, [&](QSqlQuery &query) {
        QVERIFY(query.next());
        read(query);
    });
}

// Each row of the statement read with the column positions worked out once,
// into an entity that starts as `start`, as JSON; and the same rows read one by
// one with fromSqlQuery.
template <typename T>
void readEveryRow(const QString &select, const T &start, QJsonArray *once, QJsonArray *alone)
{
    withQuery(select, [&](QSqlQuery &query) {
        // The record is known as soon as the statement has run, so the positions are worked out
        // before the first next() and serve all the rows.
        const QList<int> columns = start.rowColumns(query.record());
        while (query.next()) {
            // Each read begins from a fresh copy of `start`. With a reused entity, a missing or
            // NULL column would show the value of the row before and hide a difference between the
            // two ways of reading.
            T entity = start;
            entity.fromSqlRow(query, columns);
            once->append(entity.toJson());
            entity = start;
            entity.fromSqlQuery(query);
            alone->append(entity.toJson());
        }
    });
}

// A record whose conversions are written by hand with the base's value operations.
class HandProbe : public SyncEntity
{
public:
    // Left unset, both fields count as absent: the null text and the zero become NULL in SQL and
    // null in JSON.
    QString name;
    qint64 amount = 0;

    QString tableName() const override { return QStringLiteral("hand"); }
    void fromSqlQuery(QSqlQuery &) override {}
    bool isValid() const override { return !uuid.isEmpty(); }
    QStringList columns() const override { return {"uuid", "name", "amount"}; }
    // The order has to match columns(), since a value is tied to its column by position alone.
    QVariantList bindValues() const override { return {uuid, bindValue(name), bindValue(amount)}; }
    QJsonObject toJson() const override
    {
        return {{"uuid", uuid}, {"name", jsonValue(name)}, {"amount", jsonValue(amount)}};
    }
    void fromJson(const QJsonObject &) override {}
};

// The query comes back before its first row, so callers must call next(). QVERIFY cannot be used
// in a function that returns a value; a failed SELECT shows up when the caller's next() gives
// false.
QSqlQuery selectAll(TestDatabase &db, const QString &table)
{
    QSqlQuery query(db.service().database());
    query.exec(QStringLiteral("SELECT * FROM %1").arg(table));
    return query;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row. The others run once.
class TestEntityBases : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One property at a time through every form: JSON, changed JSON, bound value
    // and literal tuple.
    void valueMapping_data()
    {
        // The cells of each row below follow this order, and their types must match the QFETCH
        // lines. An invalid QVariant in "bound" stands for SQL NULL.
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QJsonValue>("changed");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QString>("literal");
        // A real JSON null, not an undefined value: QJsonObject::value() gives undefined for an
        // absent key, so these rows also prove that the key is present.
        const QJsonValue null(QJsonValue::Null);
        // The quote is doubled in the literal tuple only; the bound value and the JSON carry the
        // text unchanged.
        QTest::newRow("apostrophe") << "name" << QVariant("it's") << QJsonValue("it's") << QJsonValue("it's")
                                    << QVariant("it's") << "'it''s'";
        // Place markers inside a text have to survive; a tuple built by chained QString::arg()
        // calls would replace them with later values.
        QTest::newRow("percent") << "comment" << QVariant("%1 %2") << QJsonValue("%1 %2")
                                 << QJsonValue("%1 %2") << QVariant("%1 %2") << "'%1 %2'";
        QTest::newRow("empty text") << "name" << QVariant("") << null << null << QVariant() << "NULL";
        // Zero is what separates the two kinds of integer property: count turns it into NULL and
        // JSON null, while guests keeps it as 0. Other numbers, negative ones included, pass
        // through unchanged.
        QTest::newRow("stored zero") << "count" << QVariant(0) << null << null << QVariant() << "NULL";
        QTest::newRow("stored negative") << "count" << QVariant(-5) << QJsonValue(-5) << QJsonValue(-5)
                                         << QVariant(-5) << "-5";
        QTest::newRow("not stored zero") << "guests" << QVariant(0) << QJsonValue(0) << QJsonValue(0)
                                         << QVariant(0) << "0";
        QTest::newRow("not stored value") << "guests" << QVariant(3) << QJsonValue(3) << QJsonValue(3)
                                          << QVariant(3) << "3";
        QTest::newRow("stored 64-bit zero") << "closed_at" << QVariant(0) << null << null << QVariant() << "NULL";
        // The changed form keeps all 64 bits: narrowed it would journal 705032704.
        QTest::newRow("64-bit value") << "amount" << QVariant(qlonglong(5000000000)) << QJsonValue(qint64(5000000000))
                                      << QJsonValue(qint64(5000000000)) << QVariant(qlonglong(5000000000))
                                      << "5000000000";
        // A bool is a real true or false in JSON but the integer 1 or 0 in SQL, and false is
        // written out, not turned into NULL.
        QTest::newRow("bool false stored") << "is_paid" << QVariant(false) << QJsonValue(false) << QJsonValue(false)
                                           << QVariant(0) << "0";
        QTest::newRow("bool true") << "is_paid" << QVariant(true) << QJsonValue(true) << QJsonValue(true)
                                   << QVariant(1) << "1";
        QTest::newRow("bool false not stored") << "is_open" << QVariant(false) << QJsonValue(false)
                                               << QJsonValue(false) << QVariant(0) << "0";
        QTest::newRow("double half") << "weight" << QVariant(0.5) << QJsonValue(0.5) << QJsonValue(0.5)
                                     << QVariant(0.5) << "0.5";
        // The literal uses exponent form for a large double, which SQLite reads as a real number.
        QTest::newRow("double million") << "weight" << QVariant(1e6) << QJsonValue(1e6) << QJsonValue(1e6)
                                        << QVariant(1e6) << "1e+06";
        QTest::newRow("double zero") << "ratio" << QVariant(0.0) << QJsonValue(0.0) << QJsonValue(0.0)
                                     << QVariant(0.0) << "0";
    }
    void valueMapping()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, json);
        QFETCH(QJsonValue, changed);
        QFETCH(QVariant, bound);
        QFETCH(QString, literal);

        ProbeV2 e;
        e.uuid = QStringLiteral("u1");
        const int index = propertyIndex(property);
        // A misspelt property name in the table stops here; the index -1 would otherwise reach the
        // lists and the shift below.
        QVERIFY(index >= 0);
        QVERIFY(ProbeV2::staticMetaObject.property(index).writeOnGadget(&e, value));

        QCOMPARE(e.toJson().value(property), json);
        // 17 properties of the probe plus uuid, created_at and updated_at. The number stays the
        // same whichever property is set, because absent values travel as null instead of being
        // left out.
        QCOMPARE(e.toJson().size(), 20);
        QCOMPARE(e.bindValues().size(), e.columns().size());
        QCOMPARE(e.bindValues().at(index), bound);
        // Comparing variants does not tell a null text from an empty one, so being null is checked
        // on its own.
        QCOMPARE(e.bindValues().at(index).isNull(), !bound.isValid());
        QStringList literals = defaultLiterals;
        // Just one place differs from the defaults, so the comparison also proves that the value
        // landed in its own column and disturbed no other.
        literals[index] = literal;
        QCOMPARE(e.sqlValues(), QLatin1Char('(') + literals.join(QLatin1Char(',')) + QLatin1Char(')'));

        // The mask is set by hand so that exactly one property counts as changed, however the
        // value was written. For count, index 3, the mask is 8.
        e.changedMask = quint64(1) << index;
        if (!changed.isUndefined()) {
            // The uuid and the two times are in the changed form although they have no bit in the
            // mask.
            QJsonObject expected{{QStringLiteral("uuid"), "u1"}, {QStringLiteral("created_at"), 0},
                                 {QStringLiteral("updated_at"), 0}};
            expected.insert(property, changed);
            QCOMPARE(e.changedJson(), expected);
        }
    }

    // A text never set is NULL; an empty text, from JSON, from a row or set
    // directly, binds as "" so a required text column takes it. Both travel as
    // null in JSON.
    void emptyTextIsNotNull()
    {
        const int name = propertyIndex("name");
        ProbeV2 unset;
        // An invalid variant is bound, not an empty text; this is how a text never set reaches the
        // database as NULL.
        QVERIFY(!unset.bindValues().at(name).isValid());

        ProbeV2 fromJson;
        fromJson.fromJson(parse("{\"name\":\"\",\"comment\":null}"));
        QCOMPARE(fromJson.bindValues().at(name), QVariant(QString("")));
        QVERIFY(!fromJson.bindValues().at(propertyIndex("comment")).isValid());
        QCOMPARE(fromJson.toJson().value("name"), QJsonValue(QJsonValue::Null));
        // Splitting at commas finds the right place only because no literal of this record
        // contains a comma.
        QCOMPARE(fromJson.sqlValues().split(QLatin1Char(',')).at(name), QStringLiteral("''"));

        ProbeV2 fromRow;
        // The aliases choose the properties. The NULL leaves comment as it was, never set, while
        // the empty text is taken over into name.
        withRow(QStringLiteral("SELECT '' AS name, NULL AS comment"), [&](QSqlQuery &row) { fromRow.fromSqlQuery(row); });
        QCOMPARE(fromRow.bindValues().at(name), QVariant(QString("")));
        QVERIFY(!fromRow.bindValues().at(propertyIndex("comment")).isValid());

        // An empty text read over a set one empties it.
        ProbeV2 overwritten;
        overwritten.name = QStringLiteral("x");
        overwritten.fromJson(parse("{\"name\":\"\"}"));
        QCOMPARE(overwritten.bindValues().at(name), QVariant(QString("")));
    }

    void handWrittenValueOperations()
    {
        // Doubles each quote inside the text and adds none around it; the enclosing quotes are put
        // on when the tuple is built.
        QCOMPARE(SyncEntity::escapeSql(QStringLiteral("it's 'x'")), QStringLiteral("it''s ''x''"));
        HandProbe e;
        e.uuid = QStringLiteral("h");
        // HandProbe defines no sqlValues() itself, so this tuple comes from the base. It puts a
        // space after each comma, unlike the ProbeV2 tuples.
        QCOMPARE(e.sqlValues(), QStringLiteral("('h', NULL, NULL)"));
        QCOMPARE(e.toJson(), parse("{\"uuid\":\"h\",\"name\":null,\"amount\":null}"));
        QVERIFY(e.bindValues().at(1).isNull() && e.bindValues().at(2).isNull());
        e.name = QStringLiteral("it's");
        // Negative and beyond 32 bits, so a narrowing or a lost sign in any of the forms would
        // show.
        e.amount = -5000000000;
        QCOMPARE(e.sqlValues(), QStringLiteral("('h', 'it''s', -5000000000)"));
        QCOMPARE(e.toJson(), parse("{\"uuid\":\"h\",\"name\":\"it's\",\"amount\":-5000000000}"));
        QCOMPARE(e.bindValues().at(1), QVariant("it's"));
    }

    void baseFieldsV2()
    {
        ProbeV2 e;
        // Without a uuid the record is not valid; once the uuid is set below it is.
        QVERIFY(!e.isValid());
        QCOMPARE(e.columns().size(), 20);
        QCOMPARE(e.columns().first(), QStringLiteral("id"));
        // Index 16 is the last property of the probe itself; the base fields follow at 17, 18 and
        // 19, the positions used below.
        QCOMPARE(e.columns().mid(16),
                 QStringList({"required", "uuid", "created_at", "updated_at"}));
        // Unset base fields are written as '' and 0, whereas an unset text or a stored zero among
        // the probe's own properties becomes NULL.
        QVERIFY(e.sqlValues().endsWith(QStringLiteral(",'r','',0,0)")));
        const QVariantList bound = e.bindValues();
        QCOMPARE(bound.at(17), QVariant(QString("")));
        // Equality alone would also accept a null text here, and a null text would be bound as
        // NULL.
        QVERIFY(!bound.at(17).isNull());
        QCOMPARE(bound.at(18), QVariant(0));
        QCOMPARE(e.toJson().value("uuid"), QJsonValue(""));
        QCOMPARE(e.toJson().value("created_at"), QJsonValue(0));

        e.uuid = QStringLiteral("x'y");
        e.created_at = 1700000000;
        e.updated_at = 1700000001;
        QVERIFY(e.isValid());
        QVERIFY(e.sqlValues().endsWith(QStringLiteral(",'x''y',1700000000,1700000001)")));
        QCOMPARE(e.bindValues().at(17), QVariant("x'y"));
        QCOMPARE(e.toJson().value("updated_at"), QJsonValue(qint64(1700000001)));
    }

    void baseFieldsV3()
    {
        ProbeV3 e;
        QVERIFY(!e.isValid());
        QCOMPARE(e.columns(), QStringList({"title", "qty", "flag", "uuid", "created_at", "updated_at"}));
        // The times are texts in this base, so unset ones are written as '' where ProbeV2 writes
        // 0. The unset title and qty are NULL and flag is 0.
        QCOMPARE(e.sqlValues(), QStringLiteral("(NULL,NULL,0,'','','')"));
        QCOMPARE(e.toJson(), parse("{\"title\":null,\"qty\":null,\"flag\":false,\"uuid\":\"\",\"created_at\":\"\",\"updated_at\":\"\"}"));
        e.uuid = QStringLiteral("v");
        e.setCreatedAt(QStringLiteral("2024-01-02T03:04:05.000+00:00"));
        QVERIFY(e.isValid());
        QCOMPARE(e.sqlValues(), QStringLiteral("(NULL,NULL,0,'v','2024-01-02T03:04:05.000+00:00','')"));
        // Setting a time through its setter leaves the mask alone, as base fields have no bit of
        // their own.
        QCOMPARE(e.changedMask, quint64(0));
        e.markAllChanged();
        // Three bits for title, qty and flag; the three base fields add none.
        QCOMPARE(e.changedMask, quint64(0b111));
    }

    // An entity's own `uuid` and `created_at` stand in for the base fields and
    // are named twice.
    void ownBaseProperties()
    {
        OwnKeysProbe e;
        e.uuid = QStringLiteral("k1");
        e.label = QStringLiteral("l");
        e.setUpdatedAt(9);
        // The entity's properties come first and the base fields are appended without removing
        // duplicates, which gives six names for four different columns.
        QCOMPARE(e.columns(), QStringList({"uuid", "created_at", "label", "uuid", "created_at", "updated_at"}));
        // The two created_at places differ for the same zero: the property writes NULL, the base
        // field writes 0. Both uuid places give k1.
        QCOMPARE(e.sqlValues(), QStringLiteral("('k1',NULL,'l','k1',0,9)"));
        // A JSON object holds a key once, so four keys remain, and created_at is 0 as for a base
        // field, not null as for a stored zero.
        QCOMPARE(e.toJson(), parse("{\"uuid\":\"k1\",\"created_at\":0,\"label\":\"l\",\"updated_at\":9}"));
        QVERIFY(e.isValid());
        QCOMPARE(e.uuidValue(), QStringLiteral("k1"));

        // The setters of the base reach the entity's own uuid and created_at, and still mark
        // nothing as changed.
        e.setUuid(QStringLiteral("k2"));
        e.setCreatedAt(5);
        QCOMPARE(e.uuid, QStringLiteral("k2"));
        QCOMPARE(e.created_at, 5);
        QCOMPARE(e.changedMask, quint64(0));
        // label is left out although it holds a value, because it was assigned directly and so
        // never marked.
        QCOMPARE(e.changedJson(), parse("{\"uuid\":\"k2\",\"created_at\":5,\"updated_at\":9}"));

        e.fromJson(parse("{\"uuid\":\"k3\",\"created_at\":7,\"label\":\"m\"}"));
        QCOMPARE(e.uuid, QStringLiteral("k3"));
        QCOMPARE(e.created_at, 7);
        QCOMPARE(e.label, QStringLiteral("m"));
    }

    void changedJsonFollowsSetters()
    {
        ProbeV2 e;
        e.uuid = QStringLiteral("u");
        e.name = QStringLiteral("loaded");
        // Direct assignment, as with a loaded value, marks nothing, so name is missing from the
        // changed form.
        QCOMPARE(e.changedJson(), parse("{\"uuid\":\"u\",\"created_at\":0,\"updated_at\":0}"));

        e.setName(QStringLiteral("loaded")); // the same value marks all the same
        // A zero set on purpose is still a change: count appears below as null instead of being
        // left out.
        e.setCount(0);
        e.setAmount(5000);
        e.setUpdatedAt(77);                  // base fields mark nothing
        // Bits 1, 3 and 5 stand for name, count and amount, together 2 + 8 + 32 = 42.
        QCOMPARE(e.changedMask, quint64((1 << 1) | (1 << 3) | (1 << 5)));
        QCOMPARE(e.changedJson(),
                 parse("{\"name\":\"loaded\",\"count\":null,\"amount\":5000,\"uuid\":\"u\",\"created_at\":0,\"updated_at\":77}"));

        // The mask is copied with the record, so a copy can still tell what was changed.
        const ProbeV2 copy = e;
        QCOMPARE(copy.changedMask, e.changedMask);
        QCOMPARE(copy.changedJson(), e.changedJson());

        e.markAllChanged();
        // The lowest 17 bits, one for each property of the probe, which is 131071.
        QCOMPARE(e.changedMask, (quint64(1) << 17) - 1);
        QCOMPARE(e.changedJson().size(), 20);
        QCOMPARE(e.changedJson(), e.toJson());
    }

    void fromSqlQueryOfPartialRow()
    {
        ProbeV2 e;
        e.name = QStringLiteral("keep");
        e.count = 4;
        e.created_at = 11;
        e.updated_at = 12;
        // The row has just a uuid column; fields without a column must keep the values set above.
        withRow(QStringLiteral("SELECT 'u-9' AS uuid"), [&](QSqlQuery &row) { e.fromSqlQuery(row); });
        QCOMPARE(e.uuid, QStringLiteral("u-9"));
        QCOMPARE(e.name, QStringLiteral("keep"));
        QCOMPARE(e.count, 4);
        QCOMPARE(e.created_at, 11);
        // Reading a row is not a change, so nothing read here would appear in changedJson().
        QCOMPARE(e.changedMask, quint64(0));

        // NULL and a value that does not convert leave the property; unknown
        // columns are ignored.
        withRow(QStringLiteral("SELECT NULL AS name, 'abc' AS count, '12' AS number, 1 AS is_paid, "
                               "2.5 AS weight, 5 AS created_at, 'x' AS other"),
                [&](QSqlQuery &row) { e.fromSqlQuery(row); });
        QCOMPARE(e.name, QStringLiteral("keep"));
        QCOMPARE(e.count, 4);
        // Text that reads as a number is converted, so '12' arrives as 12, while 'abc' left count
        // at 4.
        QCOMPARE(e.number, 12);
        QCOMPARE(e.is_paid, true);
        QCOMPARE(e.weight, 2.5);
        QCOMPARE(e.created_at, 5);
        QCOMPARE(e.updated_at, 12);
        QCOMPARE(e.changedMask, quint64(0));
    }

    // Column positions worked out once for a statement read every one of its
    // rows as the row alone reads: columns in any order, missing, unknown or
    // NULL, and an entity's own base properties.
    void rowColumnsOfStatement_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("expected"); // per row, the keys it changes from the start
        // In a UNION ALL the column names come from the first SELECT, so the second one gives bare
        // values in the same order.
        QTest::newRow("table order") << "v2"
            << "SELECT 1 AS id, 'a' AS name, 7 AS count, 'u-1' AS uuid, 5 AS created_at, 6 AS updated_at "
               "UNION ALL SELECT 2, 'b', 8, 'u-2', 15, 16"
            << R"([{"id":1,"name":"a","count":7,"uuid":"u-1","created_at":5,"updated_at":6},
                  {"id":2,"name":"b","count":8,"uuid":"u-2","created_at":15,"updated_at":16}])";
        // The columns run against the order of the properties, so a reader that assumed the
        // table's order would put values in the wrong fields.
        QTest::newRow("reversed") << "v2"
            << "SELECT 6 AS updated_at, 'u-1' AS uuid, 2.5 AS weight, 7 AS count, 'a' AS name "
               "UNION ALL SELECT 16, 'u-2', 3.5, 8, 'b'"
            << R"([{"updated_at":6,"uuid":"u-1","weight":2.5,"count":7,"name":"a"},
                  {"updated_at":16,"uuid":"u-2","weight":3.5,"count":8,"name":"b"}])";
        QTest::newRow("base fields missing") << "v2"
            << "SELECT 'a' AS name, 1 AS is_paid UNION ALL SELECT 'b', 0"
            << R"([{"name":"a","is_paid":true},{"name":"b","is_paid":false}])";
        QTest::newRow("only base fields") << "v2"
            << "SELECT 'u-1' AS uuid, 9 AS updated_at UNION ALL SELECT 'u-2', 19"
            << R"([{"uuid":"u-1","updated_at":9},{"uuid":"u-2","updated_at":19}])";
        // NULL acts differently by field: name and count keep their start values, but a NULL uuid
        // empties the uuid. The empty status in the first row is read as empty text and therefore
        // shows as null in JSON.
        QTest::newRow("unknown and NULL columns") << "v2"
            << "SELECT 'x' AS other, NULL AS name, 'u-1' AS uuid, 3 AS count, '' AS status "
               "UNION ALL SELECT 'y', 'b', NULL, NULL, 'open'"
            << R"([{"uuid":"u-1","count":3,"status":null},{"name":"b","status":"open","uuid":""}])";
        // Nothing matches, so both rows must equal the start record.
        QTest::newRow("no known column") << "v2" << "SELECT 1 AS a, 2 AS b UNION ALL SELECT 3, 4"
                                         << "[{},{}]";
        QTest::newRow("text times") << "v3"
            << "SELECT 'T2' AS updated_at, 3 AS qty, 'v-1' AS uuid UNION ALL SELECT 'T3', 4, 'v-2'"
            << R"([{"updated_at":"T2","qty":3,"uuid":"v-1"},{"updated_at":"T3","qty":4,"uuid":"v-2"}])";
        // The NULL created_at in the second row gives 0, not the 3 the record starts with: it
        // follows the rule for base fields although the entity declares the property itself.
        QTest::newRow("own base properties") << "own"
            << "SELECT 'l1' AS label, 4 AS updated_at, 7 AS created_at, 'k-1' AS uuid "
               "UNION ALL SELECT 'l2', 5, NULL, 'k-2'"
            << R"([{"label":"l1","updated_at":4,"created_at":7,"uuid":"k-1"},
                  {"label":"l2","updated_at":5,"created_at":0,"uuid":"k-2"}])";
    }

    void rowColumnsOfStatement()
    {
        QFETCH(QString, entity);
        QFETCH(QString, select);
        QFETCH(QString, expected);
        QJsonArray once, alone, wanted;
        const QJsonArray changes = QJsonDocument::fromJson(expected.toUtf8()).array();
        // Builds the wanted rows by laying the listed keys over the start record's JSON. For "base
        // fields missing" the first row gets name "a" and is_paid true, and keeps uuid "keep",
        // count 4 and created_at 11.
        const auto expect = [&](const QJsonObject &start) {
            for (const QJsonValue &change : changes) {
                QJsonObject row = start;
                const QJsonObject keys = change.toObject();
                for (auto it = keys.begin(); it != keys.end(); ++it)
                    row.insert(it.key(), it.value());
                wanted.append(row);
            }
        };
        // A data row cannot carry a type, so its text picks one here. The start values are not the
        // defaults, which makes a field that was wrongly reset visible.
        if (entity == QLatin1String("v2")) {
            ProbeV2 start;
            start.uuid = QStringLiteral("keep");
            start.name = QStringLiteral("keep");
            start.count = 4;
            start.status = QStringLiteral("s");
            start.created_at = 11;
            start.updated_at = 12;
            expect(start.toJson());
            readEveryRow(select, start, &once, &alone);
        } else if (entity == QLatin1String("v3")) {
            ProbeV3 start;
            start.uuid = QStringLiteral("keep");
            start.title = QStringLiteral("keep");
            start.updated_at = QStringLiteral("T1");
            expect(start.toJson());
            readEveryRow(select, start, &once, &alone);
        } else {
            OwnKeysProbe start;
            start.uuid = QStringLiteral("keep");
            start.created_at = 3;
            start.updated_at = 2;
            expect(start.toJson());
            readEveryRow(select, start, &once, &alone);
        }
        // Both ways of reading are held against the same wanted rows, not just against each other,
        // so an error they share is caught too. A statement that fails leaves the arrays empty and
        // fails here.
        QCOMPARE(once, wanted);
        QCOMPARE(alone, wanted);
    }

    void fromJsonCases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("changes");
        QTest::newRow("unknown key") << "{\"nope\":1}" << "{}";
        QTest::newRow("values") << "{\"name\":\"n\",\"count\":7,\"amount\":5000000000,\"is_paid\":true,\"weight\":0.25}"
                                << "{\"name\":\"n\",\"count\":7,\"amount\":5000000000,\"is_paid\":true,\"weight\":0.25}";
        // A value of the wrong JSON type is skipped, so count stays 4. The next two rows show that
        // a fraction is not rounded and an object is not turned into text.
        QTest::newRow("text for number") << "{\"count\":\"abc\"}" << "{}";
        QTest::newRow("fraction for integer") << "{\"count\":1.5}" << "{}";
        QTest::newRow("object for text") << "{\"name\":{\"a\":1}}" << "{}";
        QTest::newRow("null") << "{\"name\":null,\"count\":null}" << "{}";
        // Base fields do not follow that rule: a uuid that is not text becomes empty, and in the
        // next row unusable times become 0, instead of keeping "u", 11 and 12.
        QTest::newRow("uuid not text") << "{\"uuid\":5}" << "{\"uuid\":\"\"}";
        QTest::newRow("stamp not integral") << "{\"created_at\":\"x\",\"updated_at\":1.5}"
                                            << "{\"created_at\":0,\"updated_at\":0}";
        // A base field whose key is absent is left alone, so updated_at stays 12.
        QTest::newRow("stamps") << "{\"created_at\":100}" << "{\"created_at\":100}";
    }
    void fromJsonCases()
    {
        QFETCH(QString, input);
        QFETCH(QString, changes);
        ProbeV2 e;
        e.uuid = QStringLiteral("u");
        e.name = QStringLiteral("keep");
        e.count = 4;
        e.created_at = 11;
        e.updated_at = 12;
        // Taken before the input is applied, so each key not named in `changes` must come through
        // unchanged.
        QJsonObject expected = e.toJson();
        const QJsonObject overrides = parse(changes);
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            expected.insert(it.key(), it.value());
        e.fromJson(parse(input));
        QCOMPARE(e.toJson(), expected);
        QCOMPARE(e.changedMask, quint64(0));
    }

    // What is written with EntityRepo reads back the same through fromSqlQuery.
    void roundTripThroughTable()
    {
        TestDatabase db;
        QVERIFY(execStatements(db.service().database(), probeSchema(), QStringLiteral("probe")));
        ProbeV2 v2;
        // The quote in the key checks that the insert keeps it as part of the text.
        v2.uuid = QStringLiteral("o'1");
        v2.id = 3;
        v2.name = QStringLiteral("it's");
        v2.guests = 0;
        v2.amount = 5000000000;
        v2.is_paid = true;
        v2.weight = 1e6;
        v2.ratio = 0.5;
        v2.deleted_at = -2;
        v2.created_at = 1700000000;
        ProbeV3 v3;
        v3.uuid = QStringLiteral("t");
        v3.title = QStringLiteral("a \"b\"");
        v3.flag = true;
        v3.updated_at = QStringLiteral("2024-01-02T03:04:05Z");
        OwnKeysProbe own;
        own.uuid = QStringLiteral("k");
        // Zero is chosen because the property and the base field write it differently, NULL and 0,
        // so the stored row shows which of the two was kept.
        own.created_at = 0;
        own.label = QStringLiteral("l");
        // Each insert is waited for, so the rows are in place before the SELECTs below run.
        awaitFuture(EntityRepo::insertAsGiven(v2));
        awaitFuture(EntityRepo::insertAsGiven(v3));
        awaitFuture(EntityRepo::insertAsGiven(own));

        QSqlQuery rows = selectAll(db, QStringLiteral("probe"));
        QVERIFY(rows.next());
        ProbeV2 readV2;
        readV2.fromSqlQuery(rows);
        QCOMPARE(readV2.toJson(), v2.toJson());
        // The zero count was stored as NULL. It still reads back as 0, because NULL leaves the
        // fresh record's default in place.
        QVERIFY(rows.value(QStringLiteral("count")).isNull());
        QCOMPARE(rows.value(QStringLiteral("guests")), QVariant(0));

        rows = selectAll(db, QStringLiteral("probe_v3"));
        QVERIFY(rows.next());
        ProbeV3 readV3;
        readV3.fromSqlQuery(rows);
        QCOMPARE(readV3.toJson(), v3.toJson());

        // The first of the two created_at values is kept: the property's NULL.
        rows = selectAll(db, QStringLiteral("own_keys"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(QStringLiteral("uuid")), QVariant("k"));
        QVERIFY(rows.value(QStringLiteral("created_at")).isNull());
        OwnKeysProbe readOwn;
        readOwn.fromSqlQuery(rows);
        // The stored NULL comes back as 0, so the record matches the one written although the two
        // created_at forms differ.
        QCOMPARE(readOwn.toJson(), own.toJson());
    }
};

KV_TEST_GUILESS_MAIN(TestEntityBases)
#include "tst_entitybases.moc"
