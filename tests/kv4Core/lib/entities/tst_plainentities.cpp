/*
 * Reads plain entities back from rows of the migrated tables and checks how column values become
 * members: flags, NULLs, text stored where a number is expected, 64-bit times and JSON. The
 * database tests share one path: migrate a new TestDatabase, insert rows with exec, read them with
 * readAll and compare members. A default in an object that no row has filled can differ from what
 * a NULL column gives, so both are checked. The sale specification test needs no database and sets
 * the member directly.
 */
#include "entityfixtures.h"
#include "testcaseregistry.h"

#include "entities/barcode.h"
#include "entities/discount.h"
#include "entities/kktpaymentobject.h"
#include "entities/legalentity.h"
#include "entities/menucategories.h"
#include "entities/nomenclature.h"
#include "entities/orderdelivery.h"
#include "entities/orderstatus.h"
#include "entities/paymenttype.h"
#include "entities/promoimage.h"
#include "entities/recipechange.h"
#include "entities/recipechangeto.h"
#include "entities/table.h"
#include "entities/user.h"
#include "entities/warehousewriteoffreason.h"
#include "testdatabase.h"

#include <QTest>

using namespace EntityFixtures;

// Entities read column by column from rows of the migrated tables.
class TestPlainEntities : public QObject
{
    Q_OBJECT
private:
    void exec(TestDatabase &db, const QString &sql, const QVariantList &binds = {})
    {
        db.scalar(sql, binds);
    }

private Q_SLOTS:
    void flagsAndDefaults()
    {
        TestDatabase db;
        db.migrate();
        exec(db, "INSERT INTO order_status (id, name, is_active) VALUES (1, 'ready', 1), (2, 'gone', 0)");
        const QList<OrderStatus> statuses = readAll<OrderStatus>("SELECT * FROM order_status ORDER BY id");
        QCOMPARE(statuses.size(), 2);
        QVERIFY(statuses[0].is_active && statuses[0].isValid());
        QCOMPARE(statuses[0].name, QStringLiteral("ready"));
        QVERIFY(!statuses[1].is_active);
        QVERIFY(!OrderStatus().isValid());

        // NULL means active for recipe changes and their options; 0 does not.
        exec(db, "INSERT INTO recipe_change (id, is_active) VALUES (1, NULL), (2, 0)");
        exec(db, "INSERT INTO recipe_change_to (id, is_active) VALUES (1, NULL), (2, 0)");
        const QList<RecipeChange> changes = readAll<RecipeChange>("SELECT * FROM recipe_change ORDER BY id");
        QVERIFY(changes[0].is_active);
        QVERIFY(!changes[1].is_active);
        // A copy has to keep the false that was read rather than fall back to a default.
        const RecipeChange copy = changes[1];
        QVERIFY(!copy.is_active);
        const QList<RecipeChangeTo> options = readAll<RecipeChangeTo>("SELECT * FROM recipe_change_to ORDER BY id");
        QVERIFY(options[0].is_active);
        QVERIFY(!options[1].is_active);

        // Defaults hold before a row is read; a NULL column reads false.
        QVERIFY(PaymentType().is_active);
        QVERIFY(WarehouseWriteoffReason().for_writeoff);
        QVERIFY(Discount().is_replenishment_with_expense_bonus);
        QVERIFY(User().is_active);
        exec(db, "INSERT INTO payment_type (id, type, name, icon, is_active) VALUES (3, 'cash', 'Наличные', 'i', NULL)");
        // The member starts out true (checked above), so the false must come from the NULL column,
        // the opposite of what recipe_change makes of NULL.
        QVERIFY(!readAll<PaymentType>("SELECT * FROM payment_type").first().is_active);
    }

    void users()
    {
        TestDatabase db;
        db.migrate();
        // Binding spares the text any quoting in the SQL. The pin has a leading zero, which a
        // detour through a number would lose ('0451' would come back as 451), and 4102444800 lies
        // above the signed 32-bit limit of 2147483647.
        exec(db, "INSERT INTO user_general (id, firstname, pin, is_active, updated_at) VALUES (5, ?, '0451', 1, ?)",
             {hostileText("first"), 4102444800LL});
        User user = readAll<User>("SELECT * FROM user_general").first();
        QCOMPARE(user.firstname, hostileText("first"));
        QCOMPARE(user.pin, QStringLiteral("0451"));
        QCOMPARE(user.updated_at, quint64(4102444800LL));
        QVERIFY(user.is_active && user.isValid());
        // Assignment is tried apart from copy construction; the id shows that it took place, since
        // is_active is true in a fresh User anyway.
        User other;
        other = user;
        QVERIFY(other.is_active);
        QCOMPARE(other.id, 5);
        // A row without the column reads as inactive.
        QVERIFY(!readAll<User>("SELECT id FROM user_general").first().is_active);
        QVERIFY(!User().isValid());
    }

    void conversions()
    {
        TestDatabase db;
        db.migrate();
        exec(db, "INSERT INTO barcode (id, menu_id, barcode) VALUES (1, 2, 'Код-46')");
        // The member holds UTF-8 bytes, not a QString: the 6 characters of this code become 9
        // bytes, two for each of the three Cyrillic letters.
        QCOMPARE(readAll<Barcode>("SELECT * FROM barcode").first().barcode, QStringLiteral("Код-46").toUtf8());

        // Codes stored as text become integers; one that is no number, like 'x', reads as 0
        // instead of failing the row.
        exec(db, "INSERT INTO kkt_payment_object (id, system_code, system_name) VALUES (1, '31', 'a'), (2, 'x', 'b')");
        const QList<KktPaymentObject> objects = readAll<KktPaymentObject>("SELECT * FROM kkt_payment_object ORDER BY id");
        QCOMPARE(objects[0].system_code, 31);
        QCOMPARE(objects[1].system_code, 0);

        exec(db, "INSERT INTO menu_category (id, uuid, parent_id, name) VALUES (4, 'c', '12', 'Напитки')");
        QCOMPARE(readAll<MenuCategories>("SELECT * FROM menu_category").first().parent_id, 12);

        // TABLE is an SQL keyword, hence the backticks here and in the SELECT.
        exec(db, "INSERT INTO `table` (id, name, x, y, width, height, shape, max_guests) "
                 "VALUES (1, 'T1', 12.5, 3, 40, 20, 'round', 4)");
        const Table table = readAll<Table>("SELECT * FROM `table`").first();
        QCOMPARE(table.x, 12.5);
        QCOMPARE(table.max_guests, 4);

        exec(db, "INSERT INTO legal_entity (id, uuid, name, deleted_at) VALUES (1, 'le', ?, ?)",
             {hostileText("name"), 4102444800LL});
        const LegalEntity entity = readAll<LegalEntity>("SELECT * FROM legal_entity").first();
        QCOMPARE(entity.deleted_at, 4102444800LL);
        QCOMPARE(entity.name, hostileText("name"));

        // "for" is a keyword in SQL and in C++: the column gets backticks and the member is called
        // for_. The last value is NULL, and since a new Discount starts with true in that member,
        // the false below shows that the NULL was applied.
        exec(db, "INSERT INTO discount (id, type, name, percent, sum, entity, entity_io_type, calc_type, `for`, "
                 "n_plus_one_quantity, is_replenishment_with_expense_bonus) "
                 "VALUES (1, 'n_plus_one', 'd', 5, 0, 'e', 'io', 'c', 'all', 3, NULL)");
        const Discount discount = readAll<Discount>("SELECT * FROM discount").first();
        QCOMPARE(discount.for_, QStringLiteral("all"));
        QCOMPARE(discount.n_plus_one_quantity, 3);
        QVERIFY(!discount.is_replenishment_with_expense_bonus);

        // The courier's arrival time is kept in arrivement_date.
        exec(db, "INSERT INTO order_delivery (id, uuid, order_uuid, arrivement_date) VALUES (1, 'd', 'o', 1700000000)");
        const OrderDelivery delivery = readAll<OrderDelivery>("SELECT * FROM order_delivery").first();
        QCOMPARE(delivery.courier_arivment_at, quint64(1700000000));
        QVERIFY(delivery.isValid());
    }

    void promoImages()
    {
        TestDatabase db;
        db.migrate();
        exec(db, "INSERT INTO promo_image (uuid, image, schedule, start_at, timeout) VALUES "
                 "('a', 'i', '[1,2]', '2024-01-02T03:04:05', 7), ('b', 'i', '{\"days\":[1]}', NULL, 0), "
                 "('', 'i', 'not json', NULL, 0)");
        // Sorting by uuid puts the empty one first, so images[0] is the row inserted last,
        // images[1] is 'a' and images[2] is 'b'.
        const QList<PromoImage> images = readAll<PromoImage>("SELECT * FROM promo_image ORDER BY uuid");
        QCOMPARE(images.size(), 3);
        QCOMPARE(images[1].schedule, QJsonObject()); // an array
        QCOMPARE(images[1].toJson().value("start_at"), QJsonValue("2024-01-02T03:04:05"));
        QCOMPARE(images[1].timeout, 7);
        QCOMPARE(images[2].schedule.value("days").toArray().size(), 1);
        // A NULL start_at goes into the JSON as an empty string, not as null.
        QCOMPARE(images[2].toJson().value("start_at"), QJsonValue(""));
        // Fixes the number of keys toJson writes, so a key added or dropped there needs a new
        // count here.
        QCOMPARE(images[2].toJson().keys().size(), 14);
        QVERIFY(images[2].isValid());
        QCOMPARE(images[0].schedule, QJsonObject()); // malformed
        QVERIFY(!images[0].isValid());
    }

    void saleSpecifications_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<bool>("keg");
        QTest::addColumn<bool>("alcohol");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("strong");
        // Keg and alcohol are separate answers: a keg may be either, light and strong imply
        // alcohol but no keg, and alcohol from a keg counts as neither light nor strong.
        QTest::newRow("keg alcohol") << "keg_alcohol" << true << true << false << false;
        QTest::newRow("keg non-alcohol") << "keg_non_alcohol" << true << false << false << false;
        QTest::newRow("light") << "light_alcohol" << false << true << true << false;
        QTest::newRow("strong") << "strong_alcohol" << false << true << false << true;
        // Matching is case-sensitive: other letter case gets false from all four checks, as an
        // empty value does.
        QTest::newRow("letter case") << "Keg_Alcohol" << false << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
    }
    void saleSpecifications()
    {
        QFETCH(QString, specification);
        Nomenclature item;
        item.sale_specification = specification;
        // QTEST compares with the named column of the current data row, so the expected flags need
        // no QFETCH.
        QTEST(item.isKeg(), "keg");
        QTEST(item.isAlcohol(), "alcohol");
        QTEST(item.isLightAlcohol(), "light");
        QTEST(item.isStrongAlcohol(), "strong");
    }
};

KV_TEST_GUILESS_MAIN(TestPlainEntities)
#include "tst_plainentities.moc"
