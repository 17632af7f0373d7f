// Every registered flow is given its request only through the keys it
// declares, and a value a key does not admit refuses the whole request with
// "Неверные данные" naming the key, with every table and the journal as they
// were. The table is the registry: a flow registered later is walked too.

#include "appcore/flowfactory.h"
#include "moneypoint.h"
#include "registryrequests.h"
#include "shared/appexception.h"
#include "testcaseregistry.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>

namespace {

using Kind = FlowKey::Kind;

// The values every key is tried with.
enum class Probe {
    Null,
    EmptyText,
    WrongKind,
    True,
    Huge,
    NegativeZero,
    Half,
    TwoTo31,
    TwoTo53Plus1,
    Array,
    Object,
    Missing,
    LoneSurrogate,
    LoneSurrogateWithin,
    LongText,
};

// Past the bound of a text by one, whatever the bound is.
const qsizetype LongTextLength = FlowKey::MaxTextLength + 1;

const QList<QPair<const char *, Probe>> &probes()
{
    static const QList<QPair<const char *, Probe>> all{
        {"null", Probe::Null},       {"\"\"", Probe::EmptyText}, {"wrong kind", Probe::WrongKind},
        {"true", Probe::True},       {"1e308", Probe::Huge},     {"-0", Probe::NegativeZero},
        {"0.5", Probe::Half},        {"2^31", Probe::TwoTo31},   {"2^53+1", Probe::TwoTo53Plus1},
        {"[]", Probe::Array},        {"{}", Probe::Object},      {"missing", Probe::Missing},
        {"lone surrogate", Probe::LoneSurrogate}, {"lone surrogate within", Probe::LoneSurrogateWithin},
        {"long text", Probe::LongText}};
    return all;
}

bool textLike(Kind kind)
{
    return kind == Kind::Uuid || kind == Kind::Text || kind == Kind::Choice;
}

QJsonValue valueOf(Probe probe, Kind kind)
{
    switch (probe) {
    case Probe::Null: return QJsonValue(QJsonValue::Null);
    case Probe::EmptyText: return QString();
    case Probe::WrongKind: return textLike(kind) ? QJsonValue(12) : QJsonValue(QStringLiteral("12"));
    case Probe::True: return true;
    case Probe::Huge: return 1e308;
    case Probe::NegativeZero: return -0.0;
    case Probe::Half: return 0.5;
    case Probe::TwoTo31: return 2147483648.0;
    case Probe::TwoTo53Plus1: return QJsonValue(qint64(9007199254740993LL));
    case Probe::Array: return QJsonArray();
    case Probe::Object: return QJsonObject();
    case Probe::Missing: break;
    // A high surrogate with no low one after it, before an ordinary letter.
    case Probe::LoneSurrogate: return QString(QChar(0xD83D)) + QLatin1Char('a');
    case Probe::LoneSurrogateWithin:
        return QJsonObject{{QStringLiteral("modItems"), QJsonArray{QJsonObject{{QStringLiteral("comment"),
                                                                                 QString(QChar(0xDC00)) + QLatin1Char('b')}}}}};
    case Probe::LongText: return QString(LongTextLength, QLatin1Char('x'));
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Whether the key may take the value, from what each kind is: the test's own
// table, not the readers'. Money, ids and counts are whole numbers an int
// holds; a percent is any finite number (above 100 taken as 100); a quantity
// is exact to six decimals (up to 9e12); a moment is whole seconds up to the
// year 9999; a uuid or a text is a string (a uuid that names a row is not
// empty); a list is an array; a choice is one of its texts; a flag is a
// boolean; a nested document is an empty object or array its reader may take;
// a missing key is admitted when it is optional. A text that is not
// well-formed UTF-16, anywhere within the value, is never admitted, nor is a
// text of more than the bound.
bool admits(const FlowKey &key, Probe probe)
{
    const bool optional = key.need == FlowKey::Need::Optional;
    if (probe == Probe::Missing)
        return optional;
    if (probe == Probe::LoneSurrogate || probe == Probe::LoneSurrogateWithin || probe == Probe::LongText)
        return false;
    switch (key.kind) {
    case Kind::Money:
    case Kind::Id:
    case Kind::Count: return probe == Probe::NegativeZero;
    case Kind::Percent:
    case Kind::MoneyOrPercent:
        return probe == Probe::Huge || probe == Probe::NegativeZero || probe == Probe::Half
               || probe == Probe::TwoTo31 || probe == Probe::TwoTo53Plus1;
    case Kind::Quantity: return probe == Probe::NegativeZero || probe == Probe::Half || probe == Probe::TwoTo31;
    case Kind::Moment: return probe == Probe::NegativeZero || probe == Probe::TwoTo31;
    case Kind::Uuid: return probe == Probe::EmptyText && optional && key.names == FlowKey::Names::Nothing;
    case Kind::Text: return probe == Probe::EmptyText && optional;
    case Kind::Choice: return false;
    case Kind::UuidList:
    case Kind::IdList: return probe == Probe::Array;
    case Kind::Flag: return probe == Probe::True;
    case Kind::Structure: return probe == Probe::Array || probe == Probe::Object;
    }
    return false;
}

// Every table's rows, the journal's included, as text: equal dumps mean
// nothing was written.
QMap<QString, QString> dumpEveryTable(FlowBench &bench)
{
    QMap<QString, QString> rows;
    const QVariantList tables =
        bench.column("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    for (const QVariant &table : tables) {
        QStringList columns;
        for (const QVariant &column : bench.column("SELECT name FROM pragma_table_info(?)", {table}))
            columns << QStringLiteral("quote(`%1`)").arg(column.toString());
        const QVariantList dumped = bench.column(
            QStringLiteral("SELECT %1 FROM `%2`").arg(columns.join(QStringLiteral(" || '|' || ")), table.toString()));
        for (qsizetype i = 0; i < dumped.size(); ++i)
            rows.insert(QStringLiteral("%1/%2").arg(table.toString()).arg(i), dumped.at(i).toString());
    }
    return rows;
}

} // namespace

class TestFlowRegistry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The registry holds the application's flows, each with its keys.
    void everyFlowDeclaresItsKeys()
    {
        QCOMPARE(FlowFactory::registry().size(), 48);
        for (auto it = FlowFactory::registry().cbegin(); it != FlowFactory::registry().cend(); ++it) {
            QVERIFY2(it->make, qPrintable(it.key()));
            QSet<QString> names;
            for (const FlowKey &key : it->keys) {
                QVERIFY2(!names.contains(QLatin1String(key.name)), qPrintable(it.key() + " " + key.name));
                names << QLatin1String(key.name);
                QVERIFY2(key.kind != Kind::Choice || !key.choices.isEmpty(), qPrintable(it.key() + " " + key.name));
                QVERIFY2(key.kind != Kind::Structure || key.structure, qPrintable(it.key() + " " + key.name));
            }
        }
    }

    // Every flow × every key it declares × every probe, dispatched back to
    // back on the application's pool with every other key admitted: a value
    // the key does not admit is refused with "Неверные данные" naming the key
    // and leaves every table and the journal as they were.
    void everyKeyRefusesWhatItDoesNotAdmit()
    {
        MoneyPoint point;
        QVERIFY(point.run("create_receipt_item", {{"id", 7}, {"qty", 1}}).ok);
        const RegistryRequests::Rows rows{QStringLiteral("o-1"), point.lastLine(),
                                          point.scalar("SELECT receipt_uuid FROM receipt_item").toString()};
        const QMap<QString, QString> before = dumpEveryTable(point.bench());
        int refused = 0;
        int admitted = 0;
        QStringList flows = FlowFactory::registry().keys();
        flows.sort();
        for (const QString &flow : std::as_const(flows)) {
            const FlowKeys keys = FlowFactory::registry().value(flow).keys;
            const QJsonObject valid = RegistryRequests::request(keys, rows);
            for (const FlowKey &key : keys) {
                QList<QPair<QString, QFuture<FlowResult>>> runs;
                for (const auto &[probeName, probe] : probes()) {
                    if (admits(key, probe)) {
                        ++admitted;
                        continue;
                    }
                    QJsonObject args = valid;
                    const QJsonValue value = valueOf(probe, key.kind);
                    if (value.isUndefined())
                        args.remove(QLatin1String(key.name));
                    else
                        args.insert(QLatin1String(key.name), value);
                    runs << qMakePair(QStringLiteral("%1 %2 = %3").arg(flow, QLatin1String(key.name),
                                                                       QLatin1String(probeName)),
                                      point.bench().start(flow, args));
                }
                for (const auto &[name, run] : runs) {
                    const FlowBench::Outcome outcome = FlowBench::await(run);
                    QVERIFY2(!outcome.ok, qPrintable(name));
                    QVERIFY2(outcome.message == QStringLiteral("Неверные данные"),
                             qPrintable(name + ": " + outcome.message + " " + outcome.description));
                    // A key of a record refused for its length names itself in its reason.
                    QVERIFY2(outcome.description.startsWith(QLatin1String(key.name))
                                 || outcome.description.contains(QStringLiteral("«%1»").arg(QLatin1String(key.name))),
                             qPrintable(name + ": " + outcome.description));
                    ++refused;
                }
                const QMap<QString, QString> after = dumpEveryTable(point.bench());
                QVERIFY2(after == before, qPrintable(flow + " " + key.name + " " + MoneyPoint::difference(before, after)));
            }
        }
        qInfo("%d flows, %d refused runs, %d admitted values", int(flows.size()), refused, admitted);
    }

    // A key read other than as declared is a fault of the flow: the reader
    // refuses it rather than hand on a value no check has seen.
    void undeclaredReadsAreRefused()
    {
        const FlowRequest request(QJsonObject{{"a", 1}, {"b", "x"}}, {FlowKey::money("a")});
        QCOMPARE(request.money("a"), 1);
        QVERIFY_THROWS_EXCEPTION(AppException, request.text("b"));
        QVERIFY_THROWS_EXCEPTION(AppException, request.id("a"));
        QVERIFY_THROWS_EXCEPTION(AppException, request.has("b"));
    }
};

KV_TEST_MAIN(TestFlowRegistry)
#include "tst_flowregistry.moc"
