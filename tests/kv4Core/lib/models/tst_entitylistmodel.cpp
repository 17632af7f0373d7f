/*
 * Runs the same two checks on a table of entity list models: failed loads and purges are absorbed,
 * and overlapping reloads stay consistent. Each entry of Kinds supplies a factory, SQL and log
 * names, so the test bodies handle the models only through EntityModel. The data functions turn
 * the entries into test rows by name, and kindOf() finds the entry again inside the test. To cover
 * another model, add an entry whose INSERT produces a row that the model really lists.
 */
#include "listmodelcase.h"
#include "logcapture.h"
#include "scopedtasks.h"
#include "models/departmentmodel.h"
#include "models/financecategorymodel.h"
#include "models/hallmodel.h"
#include "models/kktpaymentobjectmodel.h"
#include "models/kkttaskmodel.h"
#include "models/legalentitymodel.h"
#include "models/orderstatusmodel.h"
#include "models/paymenttypemodel.h"
#include "models/printertaskmodel.h"
#include "models/shiftmodel.h"
#include "models/tablemodel.h"
#include "models/usermodel.h"
#include "testcaseregistry.h"

#include <QAtomicInt>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Each instantiation is a plain function with the same signature, so its address fits
// ListKind::create whatever the model type. Ownership passes to the caller.
template <typename Model>
std::unique_ptr<EntityModel> make()
{
    return std::make_unique<Model>();
}

// A list model, the table it lists (as SQL names it), its log tag, and an
// INSERT of a row it lists, numbered %1.
struct ListKind
{
    // Serves as the test row's name, as the key for kindOf() and as the prefix of the function
    // names expected in the log.
    const char *model;
    // Pasted unquoted into DROP TABLE, so a name that is an SQL keyword must bring its own
    // backquotes.
    const char *table;
    const char *tag;
    std::unique_ptr<EntityModel> (*create)();
    // UTF-8 text in which %1 may occur several times; arg() replaces them all, which keeps unique
    // columns such as a pin or uuid distinct from row to row.
    const char *insert;
    // False for a model whose table is never purged: its purge runs nothing.
    bool purges = true;
};

// The flags in each INSERT, such as is_active or allow_in_terminal, are set so that the model
// lists the row. Both tests expect as many listed rows as were inserted, so a row that a model
// filters out would break them.
const ListKind Kinds[] = {
    {"UserModel", "user_general", "USER", make<UserModel>,
     "INSERT INTO user_general (id, firstname, pin, is_active) VALUES (%1, 'Имя', '%1', 1)"},
    {"ShiftModel", "shift", "SHIFT", make<ShiftModel>,
     "INSERT INTO shift (uuid, type, number, created_at) VALUES ('s-%1', 'general', %1, 1)"},
    {"DepartmentModel", "department", "DEPARTMENT", make<DepartmentModel>,
     "INSERT INTO department (id, name) VALUES (%1, 'Отдел')"},
    {"TableModel", "`table`", "TABLE", make<TableModel>,
     "INSERT INTO `table` (id, uuid, name, x, y, width, height, shape, max_guests) "
     "VALUES (%1, 't-%1', 'Стол', 0, 0, 1, 1, 'round', 2)"},
    {"HallModel", "hall", "HALL", make<HallModel>, "INSERT INTO hall (id, uuid, name) VALUES (%1, 'h-%1', 'Зал')"},
    {"PaymentTypeModel", "payment_type", "PAYMENTTYPE", make<PaymentTypeModel>,
     "INSERT INTO payment_type (id, type, name, is_active, icon) VALUES (%1, 'cash', 'Наличные', 1, 'i')"},
    {"FinanceCategoryModel", "finance_category", "FINANCECATEGORY", make<FinanceCategoryModel>,
     "INSERT INTO finance_category (id, name, allow_in_terminal, created_at) VALUES (%1, 'Статья', 1, 1)"},
    {"LegalEntityModel", "legal_entity", "LEGALENTITY", make<LegalEntityModel>,
     "INSERT INTO legal_entity (id, uuid, name) VALUES (%1, 'le-%1', 'ООО')"},
    {"OrderStatusModel", "order_status", "ORDERSTATUS", make<OrderStatusModel>,
     "INSERT INTO order_status (id, name, title, color, is_active) VALUES (%1, 'st-%1', 'Статус', '#fff', 1)",
     false},
    {"KktPaymentObjectModel", "kkt_payment_object", "KKTPAYMENTOBJECT", make<KktPaymentObjectModel>,
     "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (%1, '1', 'Товар')", false},
    {"PrinterTaskModel", "printer_task", "PRINTERTASK", make<PrinterTaskModel>,
     "INSERT INTO printer_task (uuid, name, body, status, attempts, is_completed, created_at, updated_at) "
     "VALUES ('p-%1', 'Чек', '{}', 'new', 0, 0, 1, %1)"},
    {"KktTaskModel", "kkt_task_raw", "KKTTASK", make<KktTaskModel>,
     "INSERT INTO kkt_task_raw (uuid, kkt_uuid, kkt_name, name, body, is_completed, created_at, updated_at) "
     "VALUES ('k-%1', 'kkt-1', 'Касса', 'print', '{}', 0, 1, %1)"},
};

const ListKind &kindOf(const QString &model)
{
    for (const ListKind &kind : Kinds) {
        if (model == QLatin1String(kind.model))
            return kind;
    }
    // Not reached from the tests here, since addModelRows() takes its names from the same array;
    // it only gives the function a return value on every path.
    return Kinds[0];
}

// `count` rows that the model lists.
QStringList rowsOf(const ListKind &kind, int count)
{
    QStringList rows;
    // Numbering starts at 1, so no row gets the id 0.
    for (int id = 1; id <= count; ++id)
        rows << QString::fromUtf8(kind.insert).arg(id);
    return rows;
}

void addModelRows()
{
    QTest::addColumn<QString>("model");
    for (const ListKind &kind : Kinds)
        QTest::newRow(kind.model) << QString::fromLatin1(kind.model);
}

} // namespace

class TestEntityListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A failed load is logged and leaves the list and the views as they were;
    // a failed purge is logged; neither future fails.
    void failuresAreLoggedAndAbsorbed_data() { addModelRows(); }
    void failuresAreLoggedAndAbsorbed()
    {
        QFETCH(QString, model);
        const ListKind &kind = kindOf(model);
        const QString tag = QString::fromLatin1(kind.tag);
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, rowsOf(kind, 2)), QString());
        const std::unique_ptr<EntityModel> list = kind.create();
        // A good load comes first, so there are two rows that the failing reload could lose.
        awaitFuture(list->update());
        QCOMPARE(list->rowCount(), 2);
        // Without its table both the load and the purge query must fail.
        QCOMPARE(execAll(db, {QStringLiteral("DROP TABLE ") + QLatin1String(kind.table)}), QString());
        // Attached after the successful load, so its reset isn't counted and the expected number
        // is zero.
        QSignalSpy resets(list.get(), &QAbstractItemModel::modelReset);
        LogCapture log;
        awaitFuture(list->update());
        awaitFuture(list->removeOldEntity(1));
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(resets.size(), 0);
        const auto load = log.matching(QStringLiteral("[MODEL][%1] op=load status=error msg=\"").arg(tag));
        QCOMPARE(load.size(), 1);
        QCOMPARE(load.first().level, int(LogCritical));
        QVERIFY(load.first().message.contains(QStringLiteral(" desc=\"")));
        QCOMPARE(load.first().function, model + QStringLiteral("::update::<lambda_2>::operator ()"));
        const auto remove = log.matching(QStringLiteral("[MODEL][%1] op=remove status=error msg=\"").arg(tag));
        // A model that never purges runs no query, so the missing table goes unnoticed and nothing
        // is logged.
        QCOMPARE(remove.size(), kind.purges ? 1 : 0);
        // The guard matters: first() must not be called on the empty list that such a model
        // leaves.
        if (kind.purges)
            QCOMPARE(remove.first().function, model + QStringLiteral("::removeOldEntity::<lambda_2>::operator ()"));
    }

    // Reloads started on pool threads and on the main thread at once: each
    // builds its list aside and swaps it in on the main thread, as one reset
    // that the views receive there with the whole new list; readers on other
    // threads meanwhile see either the old list or the new one, whole.
    void resetsReachTheMainThreadWhileReloadsRun_data() { addModelRows(); }
    void resetsReachTheMainThreadWhileReloadsRun()
    {
        QFETCH(QString, model);
        constexpr int Rows = 300;
        TestDatabase db;
        db.migrate();
        const ListKind &kind = kindOf(model);
        QCOMPARE(execAll(db, rowsOf(kind, Rows)), QString());
        const std::unique_ptr<EntityModel> list = kind.create();

        // Tests run on the main thread, so the current thread is the one that resets are expected
        // on.
        QThread *const mainThread = QThread::currentThread();
        QList<bool> onMainThread;
        QList<int> rowsAtReset;
        // A direct connection runs the handler in the thread that emits the signal. A queued one
        // would be delivered to this object's thread and would report the main thread even for a
        // reset made elsewhere.
        connect(list.get(), &QAbstractItemModel::modelAboutToBeReset, this,
                [&] { onMainThread << (QThread::currentThread() == mainThread); }, Qt::DirectConnection);
        connect(list.get(), &QAbstractItemModel::modelReset, this, [&] {
            onMainThread << (QThread::currentThread() == mainThread);
            // Read inside the signal, because this is the moment when views fetch the new rows;
            // the full count must already be there.
            rowsAtReset << list->rowCount();
        }, Qt::DirectConnection);

        QAtomicInt stop(0);
        QAtomicInt tornReads(0);
        // The reader loops until stop is set, so the task holder is given a function that sets it.
        ScopedTasks tasks([&stop] { stop.storeRelease(1); });
        QFuture<void> reader = tasks.run([&] {
            while (!stop.loadAcquire()) {
                const int count = list->rowCount();
                // Zero is legitimate before the first reload is swapped in; any other count than
                // 300 means a half-built list was visible.
                if (count != 0 && count != Rows)
                    tornReads.ref();
                // The last row is the first to be missing from a short list. The count is read
                // again so that an invalid value is reported only if the size hasn't changed
                // between the two calls.
                if (count > 0 && !list->data(list->index(count - 1), 257).isValid() &&
                    list->rowCount() == count)
                    tornReads.ref();
            }
        });

        QList<VoidFuture> reloads;
        // Three rounds of two reloads, one started from a pool thread and one from here, give six
        // that may overlap.
        for (int i = 0; i < 3; ++i) {
            reloads << runOnPool([&list] { return list->update(); });
            reloads << list->update();
        }
        for (const VoidFuture &reload : reloads)
            awaitFuture(reload);
        // The reader is stopped only after all reloads are done, so it keeps reading through every
        // swap; waiting for it before setting the flag would never end.
        stop.storeRelease(1);
        awaitFuture(reader);

        // Each reload must cause exactly one reset with two signals: six reloads give twelve
        // entries here and six row counts of 300 below. Merged or skipped resets would change the
        // sizes.
        QCOMPARE(onMainThread, QList<bool>(2 * reloads.size(), true));
        QCOMPARE(rowsAtReset, QList<int>(reloads.size(), Rows));
        QCOMPARE(tornReads.loadRelaxed(), 0);
        QCOMPARE(list->rowCount(), Rows);
    }
};

KV_TEST_GUILESS_MAIN(TestEntityListModel)
#include "tst_entitylistmodel.moc"
