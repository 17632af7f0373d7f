#include "entitiesupdater.h"

#include "entities/client.h"
#include "entities/keg.h"
#include "entities/kegaction.h"
#include "entities/menu.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "appcore/appenv.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptitemstatusat.h"
#include "entities/receiptpayment.h"
#include "entities/shifttransaction.h"
#include "logic/currentrows.h"
#include "repos/removalmarks.h"
#include "services/syncdb/shared/refusaltally.h"
#include "shared/dbtuning/immediatetransaction.h"
#include "shared/logmessage.h"
#include "shared/threadconnectionregistry.h"
#include "shared/writeorder/writeorder.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaProperty>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {
// How much of a refused row's account a log line's sample holds.
constexpr qsizetype MaxLoggedText = 160;
} // namespace

namespace {

// Shared by every updater: passes of both transports run one after another.
QMutex &passMutex()
{
    static QMutex mutex;
    return mutex;
}

bool isWholeNumber(QJsonValueConstRef value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return false;
    // Past 2^63 a number has no 64-bit reading; below it, a whole number is
    // compared as read (exactly, past 2^53 too), never through a double.
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) >= 0x1p63)
        return false;
    const qint64 whole = value.toInteger();
    return whole >= min && whole <= max;
}

// Whether a JSON value fits a property of the given type (null fits every type).
bool fitsType(int typeId, QJsonValueConstRef value)
{
    if (value.isNull())
        return true;
    switch (typeId) {
    case QMetaType::QString:
        return value.isString();
    case QMetaType::Int:
        return isWholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    case QMetaType::LongLong:
        return isWholeNumber(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case QMetaType::Bool:
        return value.isBool() || (value.isDouble() && (value.toDouble() == 0 || value.toDouble() == 1));
    case QMetaType::Double:
        // A NaN or an infinity is no quantity: spread, it turns every share into garbage.
        return value.isDouble() && std::isfinite(value.toDouble());
    default:
        return true;
    }
}

// The first key of the row, in key order, that is "uuid" or ends in "_uuid"
// and holds a text longer than MaxKeyLength; an empty text when none does.
QString overlongKey(const QJsonObject &row)
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (!it.value().isString())
            continue;
        const QString key = it.key();
        if ((key == QLatin1String("uuid") || key.endsWith(QLatin1String("_uuid")))
            && it.value().toString().size() > EntitiesUpdater::MaxKeyLength)
            return key;
    }
    return {};
}

bool isKeyName(const char *name)
{
    const QLatin1String key(name);
    return key == QLatin1String("uuid") || key.endsWith(QLatin1String("_uuid"));
}

// Why a row cannot be merged, or an empty text when it can. The checks come in
// this order: the uuid, overlong keys, the times, the properties in their order.
// `complete` tells whether the row carries every field of the record, `uuid`
// gets the row's uuid.
QString rowProblem(const QJsonObject &row, const QMetaObject &meta, bool *complete, QString *uuid)
{
    const auto uuidValue = row.constFind(QLatin1String("uuid"));
    if (uuidValue != row.constEnd() && uuidValue.value().isString())
        *uuid = uuidValue.value().toString();
    if (uuid->isEmpty())
        return QStringLiteral("row without uuid");
    // Values are looked at where they lie in the row, not copied out. One walk
    // over the properties notes the first malformed value and whether every key
    // of the row is the record's own; only a row with other keys, or with an
    // overlong key of its own, has its keys walked one by one.
    qsizetype known = 0;
    bool overlong = uuid->size() > EntitiesUpdater::MaxKeyLength;
    bool uuidIsProperty = false;
    bool stampIsProperty[2] = {false, false};
    QString malformed;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QLatin1String name(property.name());
        const auto value = row.constFind(name);
        if (value == row.constEnd())
            continue;
        ++known;
        if (name == QLatin1String("uuid"))
            uuidIsProperty = true;
        else if (name == QLatin1String("created_at"))
            stampIsProperty[0] = true;
        else if (name == QLatin1String("updated_at"))
            stampIsProperty[1] = true;
        if (name != QLatin1String("uuid") && isKeyName(property.name()) && value.value().isString()
            && value.value().toString().size() > EntitiesUpdater::MaxKeyLength)
            overlong = true;
        if (malformed.isEmpty() && !fitsType(property.typeId(), value.value()))
            malformed = name;
    }
    bool hasAll = known == meta.propertyCount() - meta.propertyOffset();
    if (!uuidIsProperty)
        ++known;
    const char *stamps[] = {"created_at", "updated_at"};
    for (int n = 0; n < 2; ++n) {
        if (stampIsProperty[n])
            continue;
        if (row.contains(QLatin1String(stamps[n])))
            ++known;
        else
            hasAll = false;
    }
    *complete = hasAll;
    if (overlong || row.size() > known) {
        const QString key = overlongKey(row);
        if (!key.isEmpty())
            return QStringLiteral("%1 longer than %2 characters").arg(key).arg(EntitiesUpdater::MaxKeyLength);
    }
    for (const char *stamp : stamps) {
        const auto value = row.constFind(QLatin1String(stamp));
        if (value != row.constEnd() && !fitsType(QMetaType::LongLong, value.value()))
            return QStringLiteral("malformed %1").arg(QLatin1String(stamp));
    }
    return malformed.isEmpty() ? QString() : QStringLiteral("malformed %1").arg(malformed);
}

} // namespace

EntitiesUpdater::EntitiesUpdater(LogicService *logic, QObject *parent)
    : QObject(parent), m_logic(logic), m_money(std::make_unique<OrderMoneyMerge>(nullptr, logic))
{
    m_running.setCancelOnWait(false);
    if (QCoreApplication::instance())
        m_shortAppName = QCoreApplication::instance()->property("SHORT_APP_NAME").toString();
}

EntitiesUpdater::EntitiesUpdater(AppEnv *env, LogicService *logic, QObject *parent) : EntitiesUpdater(logic, parent)
{
    m_env = env;
    m_money = std::make_unique<OrderMoneyMerge>(env, logic);
}

EntitiesUpdater::~EntitiesUpdater()
{
    // A pass that has started ends before this object goes (it runs on the
    // order's thread and never waits on this one); a pass still waiting for
    // its turn (perhaps behind a flow that waits on the main thread, which is
    // this one) is never waited for: it finds this object gone and applies
    // nothing, so the sender is not confirmed and sends it again.
    m_alive.end();
    m_running.clearFutures();
}

QFuture<void> EntitiesUpdater::update(const QJsonObject &changes)
{
    return QFuture<void>(merge(changes));
}

QFuture<QJsonObject> EntitiesUpdater::merge(const QJsonObject &changes, Keep keep)
{
    const QList<QFuture<void>> futures = m_running.futures();
    if (std::all_of(futures.cbegin(), futures.cend(), [](const QFuture<void> &f) { return f.isFinished(); }))
        m_running.clearFutures();
    // The pass takes its place among this terminal's own writes now, and runs
    // on the write order's thread: no local flow commits between its reads and
    // its writes.
    QFuture<QJsonObject> pass = WriteOrder::instance().submit(
        [this, alive = m_alive.ref(), changes, keep = std::move(keep)] {
            std::optional<QJsonObject> applied;
            alive.ifAlive([&] { applied = applyChanges(changes, keep); });
            if (!applied)
                throw AppException(); // the updater is gone: nothing applied
            return *applied;
        });
    m_running.addFuture(QFuture<void>(pass));
    return pass;
}

EntitiesUpdater::Operation EntitiesUpdater::operationOf(const QString &table)
{
    static const QHash<QString, Operation> operations = {
        {QStringLiteral("client"), &EntitiesUpdater::updateClient},
        {QStringLiteral("keg"), &EntitiesUpdater::updateKeg},
        {QStringLiteral("keg_action"), &EntitiesUpdater::updateKegAction},
        {QStringLiteral("kkt_task"), &EntitiesUpdater::updateKktTask},
        {QStringLiteral("menu"), &EntitiesUpdater::updateMenu},
        {QStringLiteral("order"), &EntitiesUpdater::updateOrder},
        {QStringLiteral("printer_task"), &EntitiesUpdater::updatePrinterTask},
        {QStringLiteral("receipt"), &EntitiesUpdater::updateReceipt},
        {QStringLiteral("receipt_item"), &EntitiesUpdater::updateReceiptItem},
        {QStringLiteral("receipt_item_recipe_change"), &EntitiesUpdater::updateReceiptItemRecipeChange},
        {QStringLiteral("receipt_item_status_at"), &EntitiesUpdater::updateReceiptItemStatusAt},
        {QStringLiteral("receipt_payment"), &EntitiesUpdater::updateReceiptPayment},
        {QStringLiteral("shift_transaction"), &EntitiesUpdater::updateShiftTransactions},
    };
    return operations.value(table);
}

bool EntitiesUpdater::appliesTo(const QString &table)
{
    return table == QLatin1String("shift") || operationOf(table);
}

QJsonObject EntitiesUpdater::applyChanges(const QJsonObject &changes, const Keep &keep)
{
    QJsonObject applied;
    {
        QMutexLocker lock(&passMutex());
        m_written.clear();
        m_money->clear();
        m_announcements.clear();
        // The whole pass is one immediate transaction (each table a savepoint
        // inside it), kept with what `keep` writes, or undone whole: one commit,
        // and what it announces is read only once it is stored.
        try {
            ImmediateTransaction transaction(ThreadConnectionRegistry::instance()->database());
            applyTables(changes);
            settleMoney();
            applied = appliedRows(changes);
            if (keep)
                keep(applied);
            transaction.commit();
        } catch (const AppException &e) {
            RefusalTally::memberMessages().count(QStringLiteral("changes-failed"),
                                                 (e.text() + QStringLiteral(" ") + e.description()).left(MaxLoggedText));
            m_written.clear();
            m_money->clear();
            m_announcements.clear();
            throw;
        }
        m_written.clear();
        const QList<std::function<void()>> announcements = std::exchange(m_announcements, {});
        for (const std::function<void()> &announcement : announcements)
            announcement();
    }
    emit needBackSync(changes);
    return applied;
}

void EntitiesUpdater::applyTables(const QJsonObject &changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const QJsonArray rows = it.value().toArray();
        const QString table = it.key();
        if (table == QLatin1String("shift") && !rows.isEmpty() && m_env) {
            // The stored shift, read in this pass's transaction: the
            // environment's copy may not show a close committed just before.
            const Shift before = CurrentRows::generalShift();
            Shift after = before;
            updateShift(rows, before, &after);
            if (before.isOpen() != after.isOpen()) {
                const bool opened = after.isOpen();
                announce([this, opened] {
                    if (opened)
                        emit generalShiftOpen();
                    else
                        emit generealShiftClose();
                });
            }
            announce([this, table] { emit updateEnvEntity(table); });
            continue;
        }
        const Operation operation = operationOf(table);
        if (rows.isEmpty() || !operation)
            continue;
        (this->*operation)(RemovalMarks::applies(table) ? withoutRemoved(table, rows) : rows);
        if (table == QLatin1String("order"))
            announce([this, table] { emit updateEnvEntity(table); });
    }
}

void EntitiesUpdater::settleMoney()
{
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it)
        m_money->name(it.key(), it.value());
    const QSet<QString> tables = m_money->settle();
    if (!tables.isEmpty())
        announce([this, tables] { emit tablesChanged(tables); });
}

QJsonArray EntitiesUpdater::withoutRemoved(const QString &table, const QJsonArray &rows)
{
    RemovalMarks removals(ThreadConnectionRegistry::instance()->database(), table);
    QJsonArray kept;
    int passed = 0;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (removals.outdated(row.value(QLatin1String("uuid")).toString(),
                              row.value(QLatin1String("updated_at")).toInteger(0))) {
            ++passed;
            continue;
        }
        kept.append(value);
    }
    if (passed > 0)
        KV_LOG(LogInfo, "EntitiesUpdater::withoutRemoved",
               "[SYNCDB] op=applyChanges status=kept-removed table=" << table << " rows=" << passed);
    return kept;
}

void EntitiesUpdater::announce(std::function<void()> announcement)
{
    m_announcements << std::move(announcement);
}

QJsonObject EntitiesUpdater::appliedRows(const QJsonObject &changes) const
{
    QJsonObject applied;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (!appliesTo(it.key())) {
            applied.insert(it.key(), it.value());
            continue;
        }
        const QSet<QString> written = m_written.value(it.key());
        QJsonArray rows;
        for (const QJsonValue &row : it.value().toArray()) {
            const QJsonValue uuid = row.toObject().value(QStringLiteral("uuid"));
            if (uuid.isString() && written.contains(uuid.toString()))
                rows.append(row);
        }
        if (!rows.isEmpty())
            applied.insert(it.key(), rows);
    }
    return applied;
}

void EntitiesUpdater::FoldedRows::add(const QJsonObject &row, QString uuid, bool isComplete)
{
    const auto held = m_at.constFind(uuid);
    if (held == m_at.cend()) {
        m_at.insert(uuid, rows.size());
        rows << row;
        uuids << std::move(uuid);
        complete << isComplete;
        return;
    }
    // Folded keys are a superset of either row's.
    complete[held.value()] = complete.at(held.value()) || isComplete;
    QJsonObject &combined = rows[held.value()];
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        combined.insert(it.key(), it.value());
}

QJsonArray EntitiesUpdater::mergeRowsByUuid(const QJsonArray &rows)
{
    FoldedRows folded;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        folded.add(row, row.value(QStringLiteral("uuid")).toString(), false);
    }
    QJsonArray result;
    for (const QJsonObject &row : std::as_const(folded.rows))
        result.append(row);
    return result;
}

EntitiesUpdater::FoldedRows EntitiesUpdater::usableFolded(const QJsonArray &rows, const QMetaObject &meta,
                                                          const QString &table)
{
    FoldedRows folded;
    folded.rows.reserve(rows.size());
    folded.uuids.reserve(rows.size());
    folded.complete.reserve(rows.size());
    for (const QJsonValue &value : rows) {
        QJsonObject row;
        bool complete = false;
        QString uuid;
        if (usable(value, meta, table, &row, &complete, &uuid))
            folded.add(row, std::move(uuid), complete);
    }
    return folded;
}

QJsonObject EntitiesUpdater::mergeRow(const QJsonObject &incoming, const QJsonObject &local)
{
    QJsonObject result = local;
    for (auto it = incoming.constBegin(); it != incoming.constEnd(); ++it) {
        const auto held = result.find(it.key());
        if (held != result.end() && held.value() != it.value())
            held.value() = it.value();
    }
    return result;
}

int EntitiesUpdater::statusRank(const QString &status)
{
    if (status == QLatin1String("new"))
        return 0;
    if (status == QLatin1String("in_progress") || status == QLatin1String("interrupted"))
        return 1;
    return 2;
}

bool EntitiesUpdater::usable(const QJsonValue &value, const QMetaObject &meta, const QString &table, QJsonObject *row,
                             bool *complete, QString *uuid)
{
    *row = value.toObject();
    bool whole = false;
    QString id;
    const QString problem = value.isObject() ? rowProblem(*row, meta, &whole, &id) : QStringLiteral("row is no object");
    if (complete)
        *complete = whole;
    if (uuid)
        *uuid = id;
    if (problem.isEmpty())
        return true;
    logRowError("mergeEntities", table, row->value(QStringLiteral("uuid")).toString(), problem, {});
    return false;
}

QJsonArray EntitiesUpdater::usableRows(const QJsonArray &rows, const QMetaObject &meta, const QString &table)
{
    QJsonArray result;
    for (const QJsonValue &value : rows) {
        QJsonObject row;
        if (usable(value, meta, table, &row))
            result.append(row);
    }
    return result;
}

void EntitiesUpdater::logRowError(const char *op, const QString &table, const QString &uuid, const QString &msg,
                                  const QString &desc)
{
    // A point's terminal may send any number of them: counted by cause, a few named.
    RefusalTally::memberMessages().count(QStringLiteral("row-refused"),
                                         QStringLiteral("%1 %2 %3: %4 %5")
                                             .arg(QString::fromLatin1(op), table, uuid.left(MaxKeyLength), msg, desc)
                                             .left(MaxLoggedText));
}

void EntitiesUpdater::guarded(const char *op, const std::function<void()> &work)
{
    try {
        work();
    } catch (const AppException &e) {
        RefusalTally::memberMessages().count(
            QStringLiteral("update-failed"),
            QStringLiteral("%1: %2 %3").arg(QString::fromLatin1(op), e.text(), e.description()).left(MaxLoggedText));
        throw;
    }
}

bool EntitiesUpdater::isRowRefusal(const DBException &e)
{
    // SQLITE_CONSTRAINT and its extended codes: the row itself is refused.
    return (e.error().nativeErrorCode().toInt() & 0xff) == 19;
}

template <typename T>
void EntitiesUpdater::updatePlain(const char *op, const QJsonArray &rows, StoredRule rule)
{
    guarded(op, [&] {
        noteWritten(T().tableName(), mergeAndWrite<T>(op, rows, rule));
        announce([this] { emit tablesChanged({T().tableName()}); });
    });
}

void EntitiesUpdater::updateClient(const QJsonArray &rows)
{
    updatePlain<Client>("updateClient", rows);
}

void EntitiesUpdater::updateKeg(const QJsonArray &rows)
{
    updatePlain<Keg>("updateKeg", rows);
}

void EntitiesUpdater::updateKegAction(const QJsonArray &rows)
{
    updatePlain<KegAction>("updateKegAction", rows);
}

void EntitiesUpdater::updateOrder(const QJsonArray &rows)
{
    updatePlain<Order>("updateOrder", rows);
}

void EntitiesUpdater::updateReceipt(const QJsonArray &rows)
{
    updatePlain<Receipt>("updateReceipt", rows);
}

void EntitiesUpdater::updateReceiptItemStatusAt(const QJsonArray &rows)
{
    updatePlain<ReceiptItemStatusAt>("updateReceiptItemStatusAt", rows);
}

void EntitiesUpdater::updateReceiptPayment(const QJsonArray &rows)
{
    updatePlain<ReceiptPayment>("updateReceiptPayment", rows);
}

void EntitiesUpdater::updateShiftTransactions(const QJsonArray &rows)
{
    // Cash movements take the incoming row whatever the stored one's time; fields
    // the row does not carry keep their stored values.
    updatePlain<ShiftTransaction>("updateShiftTransactions", rows, StoredRule::IncomingWins);
}

void EntitiesUpdater::updateReceiptItem(const QJsonArray &rows)
{
    guarded("updateReceiptItem", [&] {
        bool noticed = false;
        std::function<void()> inWorkArrived;
        if (m_shortAppName == QLatin1String("kt")) {
            inWorkArrived = [this, &noticed] {
                if (!std::exchange(noticed, true))
                    announce([this] { emit newWorkArrived(); });
            };
        }
        noteWritten(QStringLiteral("receipt_item"),
                    mergeAndWrite<ReceiptItem>("updateReceiptItem", rows, StoredRule::NewerWins, inWorkArrived));
        announce([this] { emit tablesChanged({QStringLiteral("receipt_item")}); });
    });
}

void EntitiesUpdater::updateReceiptItemRecipeChange(const QJsonArray &rows)
{
    guarded("updateReceiptItemRecipeChange", [&] {
        // Rows in order; each over the live change of its item it names, else as it came.
        const QJsonArray usable = usableRows(rows, ReceiptItemRecipeChange::staticMetaObject,
                                             QStringLiteral("receipt_item_recipe_change"));
        const QHash<QString, ReceiptItemRecipeChange> stored = storedByUuid<ReceiptItemRecipeChange>(uuidsOf(usable));
        QList<ReceiptItemRecipeChange> batch;
        const QString table = QStringLiteral("receipt_item_recipe_change");
        QHash<QString, QJsonObject> taken;
        for (const QJsonValue &value : usable) {
            const QJsonObject row = value.toObject();
            const QString uuid = row.value(QStringLiteral("uuid")).toString();
            const ReceiptItemRecipeChange held = stored.value(uuid);
            ReceiptItemRecipeChange live = held;
            if (live.deleted_at != 0
                || live.receipt_item_uuid != row.value(QStringLiteral("receipt_item_uuid")).toString())
                live = ReceiptItemRecipeChange();
            const ReceiptItemRecipeChange change = merged(row, live);
            // The stored record, removed or not, stays unless the row is a later version of it.
            const auto before = taken.constFind(uuid);
            const QJsonObject version = change.toJson();
            if (before != taken.cend() ? !VersionOrder::isLater(table, version, *before)
                                       : held.isValid() && !VersionOrder::isLater(table, version, held.toJson()))
                continue;
            taken.insert(uuid, version);
            batch.removeIf([&uuid](const ReceiptItemRecipeChange &c) { return c.uuidValue() == uuid; });
            batch << change;
        }
        noteWritten(write(batch, "updateReceiptItemRecipeChange"));
        announce([this] { emit tablesChanged({QStringLiteral("receipt_item_recipe_change")}); });
    });
}

Shift EntitiesUpdater::shiftFor(const QJsonObject &row, const QString &type, const Shift &storedGeneral,
                                const Shift &storedOwn)
{
    const QString uuid = row.value(QStringLiteral("uuid")).toString();
    Shift shift;
    if (storedGeneral.isValid() && storedGeneral.uuidValue() == uuid)
        shift = merged(row, storedGeneral);
    else if (!storedGeneral.isOpen() && type == QLatin1String("general"))
        shift = merged(row, Shift());
    // A stored general shift other than the current one is never merged here.
    if (!storedOwn.isValid() && type == QLatin1String("personal"))
        shift = merged(row, Shift());
    else if (storedOwn.type != QLatin1String("general"))
        shift = merged(row, storedOwn);
    return shift;
}

void EntitiesUpdater::updateShift(const QJsonArray &rows, const Shift &currentGeneral, Shift *general)
{
    guarded("updateShift", [&] {
        const QJsonArray usable = usableRows(rows, Shift::staticMetaObject, QStringLiteral("shift"));
        const QString current = currentGeneral.uuidValue();
        QStringList uuids = uuidsOf(usable);
        if (!current.isEmpty())
            uuids << current;
        const QHash<QString, Shift> stored = storedByUuid<Shift>(uuids);
        const Shift storedGeneral = current.isEmpty() ? Shift() : stored.value(current);
        QList<Shift> batch;
        for (const QJsonValue &value : usable) {
            const QJsonObject row = value.toObject();
            const Shift shift = shiftFor(row, row.value(QStringLiteral("type")).toString(), storedGeneral,
                                         stored.value(row.value(QStringLiteral("uuid")).toString()));
            if (shift.isValid())
                batch << shift;
        }
        const QList<Shift> written = write(batch, "updateShift");
        noteWritten(written);
        for (const Shift &shift : written)
            if (shift.type == QLatin1String("general"))
                *general = shift;
        announce([this, written] {
            showShifts(written);
            emit tablesChanged({QStringLiteral("shift")});
        });
    });
}

void EntitiesUpdater::showShifts(const QList<Shift> &written)
{
    // The shift list shows them as it shows the shifts opened here.
    m_env->shiftModel.placeStored(written);
    const Shift held = m_env->personalShift.get();
    const int userId = m_env->user.get().id;
    for (const Shift &shift : written) {
        if (shift.type == QLatin1String("general")) {
            m_env->generalShift.set(shift);
        } else if (held.isValid() && shift.type == QLatin1String("personal")
                   && (shift.uuidValue() == held.uuidValue() || shift.user_id == userId)) {
            m_env->personalShift.set(shift);
        }
    }
}

template <typename Task>
void EntitiesUpdater::updateTasks(const char *op, const QJsonArray &rows,
                                  void (EntitiesUpdater::*assigned)(const QList<Task> &))
{
    guarded(op, [&] {
        QList<Task> batch;
        const FoldedRows folded = usableFolded(rows, Task::staticMetaObject, Task().tableName());
        const QHash<QString, Task> storedTasks = storedByUuid<Task>(folded.uuids);
        for (qsizetype i = 0; i < folded.rows.size(); ++i) {
            const QJsonObject &row = folded.rows.at(i);
            const Task stored = storedTasks.value(folded.uuids.at(i));
            const Task task = merged(row, stored);
            if (stored.isValid()) {
                // A task never goes back to an earlier status, however new the row.
                const int rank = statusRank(task.status);
                const int storedRank = statusRank(stored.status);
                // Of one status rank, the later version by the one order.
                if (rank < storedRank
                    || (rank == storedRank && VersionOrder::compare(task.tableName(), task.toJson(), stored.toJson()) <= 0))
                    continue;
            }
            batch << task;
        }
        if (batch.isEmpty())
            return;
        const int ownUserId = m_env ? m_env->terminalConfig.get().user_id : m_terminalUserId;
        const QList<Task> written = write(batch, op);
        noteWritten(written);
        QList<Task> mine;
        for (const Task &task : written) {
            if (task.status == QLatin1String("new") && task.terminal_user_id == ownUserId)
                mine << task;
        }
        announce([this, assigned, mine] {
            emit tablesChanged({Task().tableName()});
            if (!mine.isEmpty())
                emit(this->*assigned)(mine);
        });
    });
}

void EntitiesUpdater::updateKktTask(const QJsonArray &rows)
{
    updateTasks<KktTask>("updateKktTask", rows, &EntitiesUpdater::kktTasksAssigned);
}

void EntitiesUpdater::updatePrinterTask(const QJsonArray &rows)
{
    updateTasks<PrinterTask>("updatePrinterTask", rows, &EntitiesUpdater::printerTasksAssigned);
}

void EntitiesUpdater::updateMenu(const QJsonArray &rows)
{
    guarded("updateMenu", [&] {
        // Rows are taken in order, not folded: a later row of the same item is
        // compared with and laid over what the earlier one made of it.
        QJsonArray usable;
        bool allComplete = true;
        for (const QJsonValue &value : rows) {
            QJsonObject row;
            bool complete = false;
            if (!EntitiesUpdater::usable(value, Menu::staticMetaObject, QStringLiteral("menu"), &row, &complete))
                continue;
            usable.append(row);
            allComplete = allComplete && complete;
        }
        // When every row carries every field, the first row of an item replaces
        // all of the stored item but its time: only that is read.
        QHash<QString, Menu> stored = storedByUuid<Menu>(uuidsOf(usable), !allComplete);
        QList<Menu> menus;
        for (const QJsonValue &value : usable) {
            const QJsonObject row = value.toObject();
            const auto held = stored.find(row.value(QStringLiteral("uuid")).toString());
            // Menu items are only updated here, never created.
            if (held == stored.end() || held->uuidValue().isEmpty()
                || held->updated_at > row.value(QStringLiteral("updated_at")).toInteger(0))
                continue;
            const Menu menu = merged(row, held.value());
            if (menu.uuidValue().isEmpty())
                continue;
            *held = menu;
            menus << menu;
        }
        // All items in one transaction; a refused item is logged and the others stay.
        noteWritten(write(menus, "updateMenu"));
        announce([this] { emit modelUpdateRequested(QStringLiteral("menu")); });
    });
}

QStringList EntitiesUpdater::uuidsOf(const QJsonArray &rows)
{
    QStringList uuids;
    uuids.reserve(rows.size());
    for (const QJsonValue &row : rows)
        uuids << row.toObject().value(QStringLiteral("uuid")).toString();
    uuids.removeDuplicates();
    return uuids;
}

void EntitiesUpdater::readStored(const QString &table, const QString &columns, const QStringList &uuids,
                                 const std::function<QList<int>(const QSqlRecord &)> &columnsOf,
                                 const std::function<void(const SqliteStatement &, const QList<int> &)> &read)
{
    // Well under SQLite's limit on bound values in one statement.
    constexpr qsizetype chunk = 500;
    std::unique_ptr<SqliteStatement> select;
    QList<int> positions;
    for (qsizetype from = 0; from < uuids.size(); from += chunk) {
        const QStringList part = uuids.mid(from, chunk);
        // One statement for every full chunk, one more for a shorter last one.
        // Only the entity's fixed table and column names and the '?' marks are
        // spliced; every uuid is bound.
        if (!select || part.size() != chunk) {
            select = std::make_unique<SqliteStatement>(QStringLiteral("SELECT %1 FROM `%2` WHERE uuid IN (%3)")
                                                           .arg(columns, table, SqliteStatement::placeholders(part.size())),
                                                       false);
            positions = columnsOf(select->record());
        }
        for (select->exec(QVariantList(part.cbegin(), part.cend())); select->atRow(); select->next())
            read(*select, positions);
    }
}

void EntitiesUpdater::resetNulls(const QJsonObject &row, const QMetaObject &meta, void *gadget, const void *blank)
{
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        if (!it.value().isNull())
            continue;
        const int index = meta.indexOfProperty(it.key().toLatin1().constData());
        if (index >= meta.propertyOffset())
            meta.property(index).writeOnGadget(gadget, meta.property(index).readOnGadget(blank));
    }
}

void EntitiesUpdater::inTransaction(const std::function<void()> &work)
{
    AsyncSQLQuery::execSync(QStringLiteral("SAVEPOINT entities_updater"), false);
    try {
        work();
    } catch (...) {
        // The failure that stopped the work is the one to report.
        for (const QString &sql : {QStringLiteral("ROLLBACK TO entities_updater"), QStringLiteral("RELEASE entities_updater")}) {
            try {
                AsyncSQLQuery::execSync(sql, false);
            } catch (const DBException &) {
            }
        }
        throw;
    }
    AsyncSQLQuery::execSync(QStringLiteral("RELEASE entities_updater"), false);
}
