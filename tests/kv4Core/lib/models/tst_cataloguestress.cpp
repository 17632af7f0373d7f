#include "flows/flowtransaction.h"
#include "heldpool.h"
#include "listmodelcase.h"
#include "logcapture.h"
#include "models/barcodemodel.h"
#include "models/menumodel.h"
#include "models/recipechangemodel.h"
#include "models/syncmodel/syncmodel.h"
#include "services/env/markcode.h"
#include "testcaseregistry.h"

#include <QAtomicInt>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int Rows = 150;
// Reloads over the three lists together.
constexpr int Reloads = 1002;
constexpr int Readers = 8;

// `count` live menu positions, ids from 1, no two at the same display position.
QStringList menuRows(int count)
{
    QStringList rows;
    for (int id = 1; id <= count; ++id)
        rows << QStringLiteral("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                               "sort_position, created_at, updated_at) VALUES (%1, 'm-%1', 'Блюдо', %1, 0, 1, 0, %1, 1, 1)")
                    .arg(id);
    return rows;
}

// The position put on the stop list.
Menu stopped(Menu menu)
{
    menu.is_stopped = true;
    menu.stopped_comment = QStringLiteral("закончилось");
    return menu;
}

QStringList catalogue()
{
    QStringList rows;
    for (int id = 1; id <= Rows; ++id) {
        rows << QStringLiteral("INSERT INTO menu (id, uuid, name, price, is_bulk, is_active, is_free_price, "
                               "sort_position, created_at, updated_at) VALUES (%1, 'm-%1', 'Блюдо', %1, 0, 1, 0, %2, 1, 1)")
                    .arg(id)
                    .arg(Rows - id);
        rows << QStringLiteral("INSERT INTO barcode (id, menu_id, barcode) VALUES (%1, %1, '46%2')")
                    .arg(id)
                    .arg(id, 11, 10, QLatin1Char('0'));
        rows << QStringLiteral("INSERT INTO recipe_change (id, uuid, name) VALUES (%1, 'rc-%1', 'ч')").arg(id);
    }
    return rows;
}

// Counts the resets a model announces and checks each arrives on the main
// thread, its begin before its end, never nested.
class ResetWatch : public QObject
{
public:
    explicit ResetWatch(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { begin(); }, Qt::DirectConnection);
        connect(model, &QAbstractItemModel::modelReset, this, [this] { end(); }, Qt::DirectConnection);
    }
    int resets = 0;
    int faults = 0;

private:
    void begin()
    {
        if (open || QThread::currentThread() != qApp->thread())
            ++faults;
        open = true;
    }
    void end()
    {
        if (!open || QThread::currentThread() != qApp->thread())
            ++faults;
        open = false;
        ++resets;
    }
    bool open = false;
};

} // namespace

class TestCatalogueStress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Eight pool threads look rows up while the lists are reloaded a thousand
    // times: every lookup finds a whole list (never a half-built one, never an
    // index into another list), and the views see each swap as one reset on
    // the main thread.
    void lookupsDuringReloads()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, catalogue()), QString());
        MenuModel menus;
        BarcodeModel barcodes;
        RecipeChangeModel changes;
        ResetWatch menuResets(&menus), barcodeResets(&barcodes), changeResets(&changes);
        awaitFuture(menus.update());
        awaitFuture(barcodes.update());
        awaitFuture(changes.update());

        QAtomicInt stop = 0;
        QAtomicInt lookups = 0;
        QAtomicInt faults = 0;
        QThreadPool readers;
        readers.setMaxThreadCount(Readers);
        QList<QFuture<void>> running;
        for (int reader = 0; reader < Readers; ++reader) {
            running << QtConcurrent::run(&readers, [&, reader] {
                int id = reader + 1;
                while (!stop.loadAcquire()) {
                    id = id % Rows + 1;
                    const Menu menu = menus.menuById(id);
                    const int count = menus.rowCount();
                    const Barcode code = barcodes.barcodeByCode(
                        MarkCode(QByteArrayLiteral("46") + QByteArray::number(id).rightJustified(11, '0')));
                    const RecipeChange change = changes.recipeChangeByUuid(QStringLiteral("rc-%1").arg(id));
                    const bool whole = menu.id == id && menu.price == id && count == Rows
                                       && barcodes.rowCount() == Rows && code.menu_id == id && change.id == id;
                    if (!whole)
                        faults.fetchAndAddRelaxed(1);
                    lookups.fetchAndAddRelaxed(1);
                    QThread::yieldCurrentThread();
                }
            });
        }

        for (int batch = 0; batch < Reloads / 30; ++batch) {
            QList<VoidFuture> reloads;
            for (int i = 0; i < 10; ++i)
                reloads << menus.update() << barcodes.update() << changes.update();
            for (const VoidFuture &reload : reloads)
                awaitFuture(reload);
        }
        stop.storeRelease(1);
        for (QFuture<void> &reader : running)
            reader.waitForFinished();

        QCOMPARE(faults.loadRelaxed(), 0);
        QVERIFY(lookups.loadRelaxed() > Readers);
        for (const ResetWatch *watch : {&menuResets, &barcodeResets, &changeResets}) {
            QCOMPARE(watch->faults, 0);
            QVERIFY(watch->resets >= 1);
            QCOMPARE(watch->resets, Reloads / 30 * 10 + 1);
        }
        QCOMPARE(menus.rowCount(), Rows);
        QCOMPARE(barcodes.rowCount(), Rows);
        QCOMPARE(changes.rowCount(), Rows);
    }

    // Overlapping reloads: the one started last decides the list, even when an
    // older read finishes after it.
    void newestReloadWins()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, catalogue()), QString());
        MenuModel menus;
        const VoidFuture first = menus.update();
        awaitFuture(first);
        QCOMPARE(menus.rowCount(), Rows);
        QList<VoidFuture> reloads;
        for (int i = 0; i < 20; ++i) {
            if (i == 10)
                db.scalar(QStringLiteral("DELETE FROM menu WHERE id > 100"));
            reloads << menus.update();
        }
        for (const VoidFuture &reload : reloads)
            awaitFuture(reload);
        QCOMPARE(menus.rowCount(), 100);
    }

    // A write through the model while a reload of 3,000 positions runs (the
    // reload read the table before the write): once both have ended the list
    // holds the write, whichever finished first, and the reload's other rows.
    // Inside a transaction the write shows only after the commit, never after
    // a rollback.
    void aWriteDuringAReloadStays_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("from a pool thread") << "pool";
        QTest::newRow("committed in a transaction") << "commit";
        QTest::newRow("rolled back in a transaction") << "rollback";
    }
    void aWriteDuringAReloadStays()
    {
        QFETCH(QString, how);
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, menuRows(3000)), QString());
        MenuModel menus;
        SyncModel journal;
        awaitFuture(menus.update());
        QCOMPARE(menus.rowCount(), 3000);
        for (int round = 1; round <= 5; ++round) {
            const int id = round * 500;
            const VoidFuture reload = menus.update();
            QThread::msleep(2);
            const Menu written = stopped(menus.menuById(id));
            const bool shown = runOnPool([&] {
                if (how == QLatin1String("pool")) {
                    awaitFuture(menus.insert(written));
                    return true;
                }
                FlowTransaction transaction(journal);
                menus.insert(written).waitForFinished();
                const bool early = menus.menuById(id).is_stopped;
                if (how == QLatin1String("commit"))
                    transaction.commit();
                return !early;
            });
            QVERIFY2(shown, "shown before the commit");
            awaitFuture(reload);
            // A committed write is laid over the list on the model's thread,
            // after the write's own future has finished; a rolled-back one never is.
            if (how == QLatin1String("rollback"))
                QTest::qWait(20); // a negative check
            QTRY_COMPARE(menus.menuById(id).is_stopped, how != QLatin1String("rollback"));
            QCOMPARE(menus.rowCount(), 3000);
            QCOMPARE(db.scalar(QStringLiteral("SELECT is_stopped FROM menu WHERE id = ?"), {id}).toBool(),
                     how != QLatin1String("rollback"));
        }
        // A later reload agrees with what was stored.
        awaitFuture(menus.update());
        QCOMPARE(menus.menuById(2500).is_stopped, how != QLatin1String("rollback"));
    }

    // A model destroyed while its reload, its write and its purge wait for the
    // pool is never touched again: the write is stored and reported, the
    // reload is cancelled, a failed purge is still logged with the model's tag.
    void aModelGoneWithWorkInFlight()
    {
        TestDatabase db;
        db.migrate();
        QCOMPARE(execAll(db, menuRows(50)), QString());
        auto *menus = new MenuModel;
        awaitFuture(menus->update());
        const Menu written = stopped(menus->menuById(7));
        LogCapture log;
        HeldPool held;
        const VoidFuture reload = menus->update();
        const VoidFuture write = menus->insert(written);
        const VoidFuture purge = menus->removeOldEntityReported(0);
        delete menus;
        db.scalar(QStringLiteral("ALTER TABLE receipt_item RENAME TO receipt_item_gone"));
        held.release();
        awaitFuture(write);
        QVERIFY(db.scalar(QStringLiteral("SELECT is_stopped FROM menu WHERE id = 7")).toBool());
        QVERIFY(waitFor(reload));
        QVERIFY(reload.isCanceled());
        QVERIFY(waitFor(purge));
        QCOMPARE(log.matching(QStringLiteral("[MODEL][MENU] op=remove status=error")).size(), 1);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
    }
};

KV_TEST_GUILESS_MAIN(TestCatalogueStress)
#include "tst_cataloguestress.moc"
