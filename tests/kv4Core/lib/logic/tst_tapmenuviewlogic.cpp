/*
 * Checks which rows the tap menu view returns and how they are filled from taps, kegs, menu items,
 * nomenclature and discounts. Each test seeds its own database through SQL statements, waits for
 * the view and compares the rows. The seed mixes kegs that must appear with kegs that must be left
 * out, so the number of rows matters as much as their content.
 */
#include "futurewait.h"
#include "listmodelcase.h"
#include "logic/tapmenuviewlogic.h"
#include "menuseed.h"
#include "testcaseregistry.h"

#include <QTest>

using namespace MenuSeed;

class TestTapMenuViewLogic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTaps()
    {
        TestDatabase db;
        db.migrate();
        // The only tap is deleted, so the view has no rows at all, not even one without a keg.
        QCOMPARE(execAll(db, {QStringLiteral("INSERT INTO tap (id, name, deleted_at) VALUES (1, 'Старый', 5)")}),
                 QString());
        QVERIFY(awaitFuture(TapMenuViewLogic().tapMenuView()).isEmpty());
    }

    // One row per live tap and keg that still holds volume; a tap without
    // such a keg gives one row without one.
    void tapsWithTheirKegs()
    {
        TestDatabase db;
        db.migrate();
        // Only k-1 and k-4 may show. k-2 is used up, 50 of 50, k-3 hangs on the deleted tap 3, k-5
        // has NULL as its used volume and k-6 is deleted. Tap 2 has no keg but is live, which
        // makes three rows.
        QCOMPARE(execAll(db, split({
                                 menu(1, 1, "measurement = 'л', kkt_payment_object_id = 4"),
                                 menu(2, 2), menu(3, 3, "deleted_at = 9"),
                                 QStringLiteral("INSERT INTO tap (id, name, deleted_at) VALUES (1, 'Кран 1', NULL), "
                                                "(2, 'Кран 2', NULL), (3, 'Снят', 4), (7, 'Кран 7', NULL)"),
                                 QStringLiteral("INSERT INTO nomenclature (id, uuid, name, type, sale_specification, "
                                                "created_at, updated_at) VALUES (1, 'n-1', 'Пиво', 'goods', "
                                                "'keg_alcohol', 1, 1)"),
                                 keg("k-1", 1, "1", "100.5", "30"), keg("k-2", 2, "1", "50", "50"),
                                 keg("k-3", 1, "3", "50", "0"), keg("k-4", 3, "7", "20", "1"),
                                 keg("k-5", 2, "7", "20", "NULL"), keg("k-6", 2, "1", "20", "0"),
                                 QStringLiteral("UPDATE keg SET rotted_at = 400, expired_at = 500 WHERE uuid = 'k-1'"),
                                 QStringLiteral("UPDATE keg SET expired_at = 500 WHERE uuid = 'k-4'"),
                                 QStringLiteral("UPDATE keg SET deleted_at = 1 WHERE uuid = 'k-6'"),
                                 discount(1, "NULL", "2", "is_to_all = 1"), discount(2, "NULL", "3", "is_to_all = 1"),
                             })),
                 QString());
        QList<TapMenuRow> rows = awaitFuture(TapMenuViewLogic().tapMenuView());
        // Sorted here so that the checks do not depend on the order of the view. The ids are text,
        // which works for single digits; a tap 10 would come before tap 2.
        std::sort(rows.begin(), rows.end(), [](const TapMenuRow &a, const TapMenuRow &b) { return a.tap_id < b.tap_id; });
        QCOMPARE(rows.size(), 3);

        const TapMenuRow &first = rows.at(0);
        QCOMPARE(first.tap_id, QStringLiteral("1"));
        QVERIFY(first.has_keg);
        QCOMPARE(first.keg_uuid, QStringLiteral("k-1"));
        QCOMPARE(first.quantity, 100.5);
        QCOMPARE(first.used_quantity, 30.0);
        // The earlier of rotted_at 400 and expired_at 500.
        QCOMPARE(first.expired_min_date, qint64(400));
        QCOMPARE(first.menu_name, QStringLiteral("Позиция 1"));
        QCOMPARE(first.measurement, QStringLiteral("л"));
        QCOMPARE(first.kkt_payment_object_id, 4);
        QCOMPARE(first.sale_specification, QStringLiteral("keg_alcohol"));
        QCOMPARE(first.type, QStringLiteral("goods"));
        QVERIFY(first.have_discount);
        // Both discounts apply to all items, and their quantities 2 and 3 are collected into one
        // list.
        QCOMPARE(first.n_plus_one_quantities.toVariantList(), (QVariantList{2, 3}));

        const TapMenuRow &empty = rows.at(1);
        QCOMPARE(empty.tap_id, QStringLiteral("2"));
        QCOMPARE(empty.tap_name, QStringLiteral("Кран 2"));
        QVERIFY(!empty.has_keg);
        QCOMPARE(empty.menu_name, QString());

        // A deleted menu item still shows, without promotions.
        const TapMenuRow &seventh = rows.at(2);
        QCOMPARE(seventh.tap_id, QStringLiteral("7"));
        QCOMPARE(seventh.keg_uuid, QStringLiteral("k-4"));
        QCOMPARE(seventh.menu_name, QStringLiteral("Позиция 3"));
        // The seed updates only expired_at for k-4, and with one date alone the field reads 0, not
        // 500.
        QCOMPARE(seventh.expired_min_date, qint64(0));
        // The discounts for all items do not reach menu item 3, because it is deleted.
        QVERIFY(!seventh.have_discount);
        QVERIFY(seventh.n_plus_one_quantities.isEmpty());
    }
};

KV_TEST_GUILESS_MAIN(TestTapMenuViewLogic)
#include "tst_tapmenuviewlogic.moc"
