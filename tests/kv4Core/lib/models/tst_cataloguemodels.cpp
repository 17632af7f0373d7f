/*
 * Checks the catalogue list models (discounts, recipes, menus, categories, barcodes and others)
 * and the barcode index against rows seeded through SQL. The small functions at the top return
 * INSERT statements; a test hands a list of them to ListModelCase, loads the model, then compares
 * ids, role values and lookups with literal text. A purge works on the table while the list keeps
 * its old rows until the next load, so several tests compare the two. Tests that also cover a
 * failed load call checkFailedLoad last on their case, because it drops the table. barcodeEntries
 * and barcodeText serve the test that compares BarcodeLookup with a plain walk and needs no
 * database.
 */
#include "entities/menu.h"
#include "listmodelcase.h"
#include "logcapture.h"
#include "models/barcodelookup.h"
#include "models/barcodemodel.h"
#include "models/discountmodel.h"
#include "models/discountstepmodel.h"
#include "models/menucategoriesmodel.h"
#include "models/menumodel.h"
#include "models/nomenclaturemodel.h"
#include "models/recipechangemodel.h"
#include "models/recipechangetomodel.h"
#include "models/recipemodel.h"
#include "models/warehousewriteoffreasonmodel.h"
#include "services/env/markcode.h"
#include "shared/dbexception.h"
#include "testcaseregistry.h"

#include <QTest>

namespace {

// deletedAt goes in unquoted, as SQL text: the default gives a real NULL (a live row), "1700"
// gives a number (a removed one). The other seed functions take it the same way. The name holds
// double quotes and Cyrillic, so reading it back also checks that such text survives the trip.
QString discount(int id, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO discount (id, uuid, type, name, percent, sum, description, entity, "
                          "entity_io_type, calc_type, for, schedule, deleted_at) VALUES (%1, 'd-%1', 'simple', "
                          "'Скидка \"%1\"', 10, 250, 'о', 'e', 'i', 'percent', 'receipt', '{}', %2)")
        .arg(id)
        .arg(deletedAt);
}

// discountId is not checked against the discount table, so a step can be seeded without its
// discount, as discountStepModel does with 7 and 8.
QString step(int id, int discountId, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO discount_step (id, discount_id, step, percent, up_amount, created_at, "
                          "updated_at, deleted_at) VALUES (%1, %2, 1, 5, 100, 10, 20, %3)")
        .arg(id)
        .arg(discountId)
        .arg(deletedAt);
}

// The uuid is a parameter apart from the id because recipeModel seeds two recipes that share id 2
// and differ only by uuid.
QString recipe(int id, const QString &uuid, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO recipe (id, uuid, nomenclature_id, name, price, quantity_in, min_quantity_in, "
                          "created_at, updated_at, deleted_at) VALUES (%1, '%2', 3, 'р', 70, 2.5, 0.5, 1, 1, %3)")
        .arg(id)
        .arg(uuid, deletedAt);
}

QString recipeChange(int id, const QString &uuid, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO recipe_change (id, uuid, name, type, created_at, updated_at, deleted_at) "
                          "VALUES (%1, '%2', 'ч', 'change', 3, 4, %3)")
        .arg(id)
        .arg(uuid, deletedAt);
}

// Price, nomenclature, recipe and the two times all have different values (30, 8, 9, 5, 6), so a
// role that reads the wrong column shows up in the comparison.
QString option(int id, int changeId, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO recipe_change_to (id, recipe_change_id, nomenclature_id, "
                          "nomenclature_recipe_id, price, created_at, updated_at, deleted_at) VALUES (%1, %2, 8, 9, "
                          "30, 5, 6, %3)")
        .arg(id)
        .arg(changeId)
        .arg(deletedAt);
}

QString nomenclature(int id, const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO nomenclature (id, uuid, name, category_id, type, created_at, updated_at, "
                          "deleted_at) VALUES (%1, 'n-%1', 'н', 4, 'goods', 7, 7, %2)")
        .arg(id)
        .arg(deletedAt);
}

// flags fills two columns through one placeholder, so it must hold exactly two SQL values parted
// by a comma: for_writeoff, then for_receipt_item. "NULL, NULL" stores no flag at all, which
// differs from leaving the columns out of the INSERT.
QString reason(int id, const QString &flags = QStringLiteral("1, 0"), const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO warehouse_writeoff_reason (id, uuid, name, for_writeoff, for_receipt_item, "
                          "deleted_at) VALUES (%1, 'w-%1', 'п', %2, %3)")
        .arg(id)
        .arg(flags, deletedAt);
}

QString menu(int id, const QString &sortPosition = QStringLiteral("0"), int active = 1,
             const QString &deletedAt = QStringLiteral("NULL"), const QString &categoryId = QStringLiteral("NULL"))
{
    // Placeholders are filled by number, not by place in the text: id takes both %1, then
    // sortPosition %2, active %3, and the last call puts deletedAt in %4 and categoryId in %5,
    // although %5 stands near the front. Renumbering one means reordering the arg calls.
    return QStringLiteral("INSERT INTO menu (id, uuid, category_id, name, vat, price, is_bulk, is_active, "
                          "is_free_price, sort_position, created_at, updated_at, deleted_at) VALUES (%1, 'm-%1', %5, "
                          "'Блюдо', 'vat20', 120, 0, %3, 0, %2, 1, 2, %4)")
        .arg(id)
        .arg(sortPosition)
        .arg(active)
        .arg(deletedAt, categoryId);
}

// A NULL sortPosition is the default, so tests that care about order between unsorted categories
// rest on the id.
QString category(int id, const QString &parentId = QStringLiteral("NULL"), const QString &sortPosition = QStringLiteral("NULL"),
                 const QString &deletedAt = QStringLiteral("NULL"))
{
    return QStringLiteral("INSERT INTO menu_category (id, uuid, parent_id, name, sort_position, deleted_at) VALUES "
                          "(%1, 'c-%1', %2, 'к', %3, %4)")
        .arg(id)
        .arg(parentId, sortPosition, deletedAt);
}

QString barcode(int id, const QString &code, const QString &menuId, const QString &deletedAt = QStringLiteral("NULL"))
{
    // The id is also written as created_at, so a row with a higher id is a newer one.
    // barcodeGrouping relies on this: the time 12 in its result shows that the values came from
    // row 12.
    return QStringLiteral("INSERT INTO barcode (id, menu_id, barcode, created_at, deleted_at) VALUES (%1, %2, '%3', "
                          "%1, %4)")
        .arg(id)
        .arg(menuId, code, deletedAt);
}

// Column and value are both raw SQL. That lets one function point a receipt item at a discount or
// a menu, or store NULL in the column.
QString receiptItem(const QString &uuid, const QString &column, const QString &value)
{
    return QStringLiteral("INSERT INTO receipt_item (uuid, receipt_uuid, %2) VALUES ('%1', 'r', %3)").arg(uuid, column, value);
}

// Barcode entries of every kind the index treats apart, in list order: plain
// and GTIN-14 forms of one product, scale labels sharing article numbers,
// short, lettered and over-long codes, marking codes, entries with a recipe
// (empty or not), times past 2^32, and later entries of products met before.
QList<Barcode> barcodeEntries(int count)
{
    QList<Barcode> rows;
    for (int n = 1; n <= count; ++n) {
        Barcode row;
        row.id = n * 3;
        row.menu_id = n % 13 == 0 ? 0 : n % 97 + 1;
        // The modulus makes numbers come round again in the second half of the list: with count
        // 3000 it is 1501, so n = 1502 gets the number of n = 1. Padding to 11 digits gives the
        // codes built from "46", "47" and "48" a length of 13.
        const QByteArray number = QByteArray::number(n % (count / 2 + 1)).rightJustified(11, '0');
        switch (n % 9) {
        case 0: row.barcode = "46" + number; break;
        case 1: row.barcode = "046" + number; break;
        // The first seven characters repeat while the eighth may differ: n = 2 gives 2210002200000
        // and n = 362 gives 2210002500000, two labels for article 10002. A later one must lose to
        // the first in the list.
        case 2: row.barcode = "22" + QByteArray::number(n % 40 + 10000) + QByteArray::number(n % 7) + "00000"; break;
        case 3: row.barcode = QByteArray::number(n % 50); break;
        case 4: row.barcode = "QR-" + QByteArray::number(n % 30); break;
        // The literal is split after \x1d because a hex escape swallows all hex digits that follow
        // it; unsplit, "93abc" would become part of the escape.
        case 5: row.barcode = "0104" + number + "6" + "21serial" + QByteArray::number(n) + "\x1d" "93abc"; break;
        // 1 + 11 + 7 characters make 19 digits, longer than the 13- and 14-digit forms above.
        case 6: row.barcode = "9" + number + number.left(7); break;
        case 7: row.barcode = "47" + number; row.recipe_uuid = n % 2 ? QStringLiteral("r-%1").arg(n) : QString(""); break;
        default: row.barcode = "48" + number; break;
        }
        // Times past 32 bits expose an index that narrows them: for n = 5 the value is 2^32 + 5,
        // which would come back as 5.
        row.created_at = n % 5 == 0 ? (quint64(1) << 32) + quint64(n) : quint64(1700000000 + n);
        row.updated_at = n % 11 == 0 ? (quint64(1) << 40) : quint64(1700000500 + n);
        rows << row;
    }
    return rows;
}

// Every field of two barcodes, texts with their null state, as one line.
QString barcodeText(const Barcode &b)
{
    // The barcode is printed as hex because it may hold the \x1d control byte, and so that two
    // different byte strings cannot look alike in a failure message.
    return QStringLiteral("%1|%2|%3%4|%5%6|%7|%8|%9")
        .arg(b.id)
        .arg(b.menu_id)
        .arg(QString::fromLatin1(b.barcode.toHex()), b.barcode.isNull() ? QStringLiteral("(null)") : QString(),
             b.recipe_uuid, b.recipe_uuid.isNull() ? QStringLiteral("(null)") : QString())
        .arg(b.created_at)
        .arg(b.updated_at)
        .arg(b.deleted_at);
}

// A column of roles in row order, each as text.
QString rolesOfRow(const QAbstractItemModel &model, int row, const QList<int> &roles)
{
    QStringList values;
    for (int role : roles) {
        // An invalid QVariant prints as "-", so a role without a value can be told from one
        // holding empty text. In "goods||7" the gap is a valid empty value.
        const QVariant value = model.data(model.index(row, 0), role);
        values << (value.isValid() ? value.toString() : QStringLiteral("-"));
    }
    return values.join(QLatin1Char('|'));
}

// Both ends are included. Callers often ask for one role past the last, and sometimes one before
// the first, so that the "-" at the edge shows where the model's roles stop.
QList<int> roleRange(int first, int last)
{
    QList<int> roles;
    for (int role = first; role <= last; ++role)
        roles << role;
    return roles;
}

// Drops the table, reloads the model and checks the shape's failure: one
// "[MODEL]" record at level 3, the rows kept, the future finished normally.
template <typename Model>
void checkFailedLoad(ListModelCase<Model> &c, const QString &table, const QString &tag)
{
    // Loading first brings the list level with the table, since an earlier purge or insert may
    // have left them apart. The list must then hold something, or "rows kept" would pass on an
    // empty one.
    c.reload();
    const QString before = c.listed();
    QVERIFY(!before.isEmpty());
    c.db.scalar(QStringLiteral("DROP TABLE `%1`").arg(table));
    // The capture starts after the reload and the drop, so the single record counted below can
    // only come from the failing update.
    LogCapture log;
    QSignalSpy resets(&c.model, &QAbstractItemModel::modelReset);
    awaitFuture(c.model.update());
    const QList<LogCapture::Record> records = log.matching(QStringLiteral("[MODEL]"));
    QCOMPARE(records.size(), 1);
    QVERIFY2(records.first().message.startsWith(QStringLiteral("[MODEL][%1] op=load status=error msg=\"").arg(tag)),
             qPrintable(records.first().message));
    QCOMPARE(records.first().level, 3);
    // A model that cleared itself and then failed would have sent a reset, even if it put the same
    // rows back afterwards.
    QCOMPARE(resets.size(), 0);
    QCOMPARE(c.listed(), before);
    // The purge meets the same missing table. It must also log one error under its own op, and its
    // future is awaited like that of the load.
    awaitFuture(c.model.removeOldEntity(0));
    QCOMPARE(log.matching(QStringLiteral("op=remove status=error")).size(), 1);
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which supply rows to the
// test of the same name. A failed QCOMPARE inside checkFailedLoad returns only from that function,
// so the calling slot goes on to its next statement.
class TestCatalogueModels : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void discountModel()
    {
        // Seeded as 3, 1, 2 but listed as 1, 2, 3, so the order comes from the load. The removed
        // discount 3 stays in the list with its removal time.
        ListModelCase<DiscountModel> c({discount(3, QStringLiteral("1700")), discount(1), discount(2)});
        QCOMPARE(c.error, QString());
        // Before the first load, a lookup gives a default discount with id 0, the same answer as
        // for an unknown id.
        QCOMPARE(c.model.discountById(1).id, 0);
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(), QStringLiteral("1,2,3"));
        // 18 roles are read but only 17 have names, so the last one, 274, must be empty. Role 267
        // has the name isActive and still gives no value here.
        QCOMPARE(rolesOfRow(c.model, 0, roleRange(257, 274)),
                 QStringLiteral("1|simple|Скидка \"1\"|10|250|о|-|-|percent|receipt|-|-|-|-|-|0|{}|-"));
        QCOMPARE(c.model.data(c.model.index(2), 272), QVariant(qlonglong(1700)));
        QCOMPARE(c.model.roleNames().value(267), QByteArray("isActive"));
        QCOMPARE(c.model.roleNames().size(), 17);
        QVERIFY(!c.model.data(c.model.index(3), 257).isValid());
        QVERIFY(!c.model.data(c.model.index(-1), 257).isValid());
        QCOMPARE(c.model.discountById(3).deleted_at, qint64(1700));
        QCOMPARE(c.model.discountById(0).id, 0);
        QCOMPARE(c.model.rowOfId(2), 1);
        // Any uuid reloads everything.
        c.db.scalar(QStringLiteral("DELETE FROM discount WHERE id = 2"));
        awaitFuture(c.model.update(QStringLiteral("d-1")));
        QCOMPARE(c.listed(), QStringLiteral("1,3"));
        checkFailedLoad(c, QStringLiteral("discount"), QStringLiteral("DISCOUNT"));
    }

    void discountModelFailureText()
    {
        // The table is gone before the first load. The record must then carry the database's own
        // error text, not only the fixed prefix that checkFailedLoad looks for.
        ListModelCase<DiscountModel> c({QStringLiteral("DROP TABLE discount")});
        LogCapture log;
        awaitFuture(c.model.update());
        const QList<LogCapture::Record> records = log.matching(QStringLiteral("[MODEL][DISCOUNT]"));
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().message.contains(QStringLiteral("no such table: discount")));
    }

    // A removed discount goes unless a receipt, a receipt item or a step names it.
    void discountPurge()
    {
        // Discounts 1 to 4 are all removed: a receipt item names 2, a receipt names 3 and a step
        // names 4, so only 1 may go. The step counts although it is itself removed. 5 stays
        // because it is live.
        ListModelCase<DiscountModel> c({discount(1, "5"), discount(2, "5"), discount(3, "5"), discount(4, "5"),
                                        discount(5), receiptItem("i1", "discount_id", "2"),
                                        QStringLiteral("INSERT INTO receipt (uuid, order_uuid, discount_id) VALUES ('r1', 'o', 3)"),
                                        step(1, 4, "9")});
        QCOMPARE(c.error, QString());
        c.reload();
        QCOMPARE(c.purge(QStringLiteral("discount")), QStringLiteral("2,3,4,5"));
        // The purge changed the table alone; the list still holds all five until it is loaded
        // again.
        QCOMPARE(c.model.rowCount(), 5);
    }

    void discountStepModel()
    {
        ListModelCase<DiscountStepModel> c({step(2, 7), step(1, 7, QStringLiteral("3")), step(3, 8)});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(), QStringLiteral("1,2,3"));
        QCOMPARE(rolesOfRow(c.model, 1, roleRange(256, 264)), QStringLiteral("-|2|7|1|5|100|10|20|-"));
        // Discount 7 has steps 1 and 2. Step 1 is removed and still counted, so callers get
        // removed steps as well and must look at deleted_at themselves.
        QCOMPARE(c.model.stepsOfDiscount(7).size(), 2);
        QCOMPARE(c.model.stepById(3).discount_id, 8);
        QCOMPARE(c.purge(QStringLiteral("discount_step")), QStringLiteral("2,3"));
        QCOMPARE(c.model.rowCount(), 3);
        checkFailedLoad(c, QStringLiteral("discount_step"), QStringLiteral("DISCOUNTSTEP"));
    }

    void recipeModel()
    {
        // Two recipes share id 2, so an id does not pick out a single row in this model; the uuid
        // does.
        ListModelCase<RecipeModel> c({recipe(2, QStringLiteral("b")), recipe(1, QStringLiteral("a"), QStringLiteral("4")),
                                      recipe(2, QStringLiteral("c"))});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.model.rowOfId(1), -1);
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(257), QStringLiteral("1,2,2"));
        // Role 269 carries the minimum quantity, like role 270.
        QCOMPARE(rolesOfRow(c.model, 0, {258, 262, 268, 269, 270, 273}), QStringLiteral("a|70|4|0.5|0.5|-"));
        // Compared with whatever row 1 holds rather than with "b" or "c", because the order of the
        // two recipes with id 2 is not fixed here. What must hold is that the lookup by id gives
        // the first of them in the list.
        QCOMPARE(c.model.recipeById(2).uuid, c.model.data(c.model.index(1), 258).toString());
        // Uuids match by exact case: "C" finds nothing although "c" is stored.
        QCOMPARE(c.model.recipeByUuid(QStringLiteral("C")).id, 0);
        QCOMPARE(c.model.recipeByUuid(QStringLiteral("c")).id, 2);
        QCOMPARE(c.model.rowOfId(2), 1);
        // Remaining rows are named by uuid here, as ids would print "2,2" and not tell the two
        // recipes apart.
        QCOMPARE(c.purge(QStringLiteral("recipe"), QStringLiteral("uuid")), QStringLiteral("b,c"));
        checkFailedLoad(c, QStringLiteral("recipe"), QStringLiteral("RECIPE"));
    }

    void recipeChangeModels()
    {
        // Changes 1 and 2 share the uuid "u", and 2 is removed. The lookup by uuid gives 2, the
        // later row, even though 1 is live; once 2 has been purged and the list reloaded, the same
        // lookup gives 1.
        ListModelCase<RecipeChangeModel> changes(
            {recipeChange(1, QStringLiteral("u")), recipeChange(2, QStringLiteral("u"), QStringLiteral("8")),
             recipeChange(3, QStringLiteral("v"))});
        QCOMPARE(changes.error, QString());
        QCOMPARE(changes.model.recipeChangeById(1).id, 0);
        QCOMPARE(changes.reload(), 1);
        QCOMPARE(rolesOfRow(changes.model, 0, roleRange(257, 263)), QStringLiteral("1|u|-|ч|3|4|-"));
        QCOMPARE(changes.model.recipeChangeByUuid(QStringLiteral("u")).id, 2);
        QCOMPARE(changes.model.recipeChangeById(2).deleted_at, qint64(8));
        QCOMPARE(changes.model.recipeChangeById(9).id, 0);
        // Rows run from 0 to 2, so 3 is the first one out of range and gives a default entry.
        QCOMPARE(changes.model.recipeChangeAt(3).id, 0);
        QCOMPARE(changes.purge(QStringLiteral("recipe_change")), QStringLiteral("1,3"));
        // Purged rows stay found until the next load.
        QCOMPARE(changes.model.recipeChangeById(2).id, 2);
        changes.reload();
        QCOMPARE(changes.model.recipeChangeById(2).id, 0);
        QCOMPARE(changes.model.recipeChangeByUuid(QStringLiteral("u")).id, 1);
        checkFailedLoad(changes, QStringLiteral("recipe_change"), QStringLiteral("RECIPECHANGE"));

        ListModelCase<RecipeChangeToModel> options({option(4, 1), option(2, 3, QStringLiteral("1"))});
        QCOMPARE(options.error, QString());
        QCOMPARE(options.reload(), 1);
        QCOMPARE(rolesOfRow(options.model, 1, roleRange(257, 264)), QStringLiteral("4|30|-|8|9|5|6|-"));
        // No role in the range above returns the owning change's id, so it is checked on the entry
        // itself.
        QCOMPARE(options.model.recipeChangeToById(4).recipe_change_id, 1);
        QCOMPARE(options.model.recipeChangeToAt(-1).id, 0);
        QCOMPARE(options.model.rowOfId(4), 1);
        QCOMPARE(options.purge(QStringLiteral("recipe_change_to")), QStringLiteral("4"));
        checkFailedLoad(options, QStringLiteral("recipe_change_to"), QStringLiteral("RECIPECHANGETO"));
    }

    void nomenclatureModel()
    {
        ListModelCase<NomenclatureModel> c({nomenclature(5), nomenclature(2, QStringLiteral("11"))});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        // Role 264 carries the removal time, 11, under the odd name deleteAtRole checked below.
        // Anything that binds to the role by name depends on that spelling.
        QCOMPARE(rolesOfRow(c.model, 0, roleRange(256, 265)), QStringLiteral("-|2|n-2|н|4|goods||7|11|-"));
        QCOMPARE(c.model.roleNames().value(264), QByteArray("deleteAtRole"));
        QCOMPARE(c.purge(QStringLiteral("nomenclature")), QStringLiteral("5"));
        QCOMPARE(c.model.rowCount(), 2);
        checkFailedLoad(c, QStringLiteral("nomenclature"), QStringLiteral("NOMENCLATURE"));
    }

    void writeoffReasonModel()
    {
        // Three ways to set the flags: given (1), stored as NULL (3) and left out of the INSERT
        // (4). NULL reads as false for both, while left-out columns take the table's defaults,
        // true and false. Unlike the discount list, this one leaves out the removed reason 2.
        ListModelCase<WarehouseWriteoffReasonModel> c(
            {reason(3, QStringLiteral("NULL, NULL")), reason(1), reason(2, QStringLiteral("0, 1"), QStringLiteral("6")),
             QStringLiteral("INSERT INTO warehouse_writeoff_reason (id, uuid, name) VALUES (4, 'w-4', 'д')")});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(), QStringLiteral("1,3,4"));
        QCOMPARE(rolesOfRow(c.model, 1, roleRange(257, 262)), QStringLiteral("3|w-3|п|false|false|-"));
        QCOMPARE(rolesOfRow(c.model, 2, {260, 261}), QStringLiteral("true|false"));
        QCOMPARE(c.purge(QStringLiteral("warehouse_writeoff_reason")), QStringLiteral("1,3,4"));
        checkFailedLoad(c, QStringLiteral("warehouse_writeoff_reason"), QStringLiteral("WAREHOUSEWRITEOFFREASON"));
    }

    void menuLoad()
    {
        // Items 4 (inactive) and 5 (removed) have position 0 and would come first if the load let
        // them in. Items 1 and 3 tie at position 5 and fall back to id order. Item 6 has the
        // largest 32-bit signed value and must still sort last.
        ListModelCase<MenuModel> c({menu(6, QStringLiteral("2147483647")), menu(3, QStringLiteral("5")),
                                    menu(2, QStringLiteral("1")), menu(1, QStringLiteral("5")),
                                    menu(4, QStringLiteral("0"), 0), menu(5, QStringLiteral("0"), 1, QStringLiteral("9"))});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(), QStringLiteral("2,1,3,6"));
        QCOMPARE(c.model.menuById(4).id, 0);
        QCOMPARE(c.model.menuById(1).sort_position, 5);
        QCOMPARE(rolesOfRow(c.model, 0, {257, 258, 261, 262, 264, 266, 267, 289, 292, 293}),
                 QStringLiteral("2|m-2|menu|vat20|120|true|-|-|-|-"));
        QCOMPARE(c.model.menuAt(-1).id, 0);
        QCOMPARE(c.model.menuAt(c.model.rowCount()).id, 0);
        checkFailedLoad(c, QStringLiteral("menu"), QStringLiteral("MENU"));
    }

    // Replace, remove and append keep every id found at its new row.
    void menuInsert()
    {
        ListModelCase<MenuModel> c({menu(1, "1"), menu(2, "2"), menu(3, "3"), menu(4, "4"), menu(5, "5")});
        QCOMPARE(c.error, QString());
        c.reload();
        Menu changed = c.model.menuById(2);
        changed.is_stopped = true;
        changed.stopped_comment = QStringLiteral("нет в наличии");
        QSignalSpy resets(&c.model, &QAbstractItemModel::modelReset);
        awaitFuture(c.model.insert(changed));
        // The list changes through the event loop, possibly after the future has finished, so the
        // test waits for the reset instead of checking at once.
        QTRY_COMPARE(resets.size(), 1);
        QCOMPARE(c.model.rowCount(), 5);
        QCOMPARE(c.model.menuById(2).stopped_comment, QStringLiteral("нет в наличии"));
        QCOMPARE(c.db.scalar(QStringLiteral("SELECT stopped_comment FROM menu WHERE id = 2")).toString(),
                 QStringLiteral("нет в наличии"));

        // Row 2 of 5 removed.
        Menu removed = c.model.menuById(3);
        removed.deleted_at = 1700000000;
        awaitFuture(c.model.insert(removed));
        QTRY_COMPARE(c.model.rowCount(), 4);
        QCOMPARE(c.listed(), QStringLiteral("1,2,4,5"));
        // Rows after the removed one move up by one. A map from id to row that was not renewed
        // would give item 5 for id 4, or run past the end for id 5.
        for (int id : {1, 2, 4, 5})
            QCOMPARE(c.model.menuById(id).id, id);
        QCOMPARE(c.model.menuById(3).id, 0);

        // Unknown id appended, even inactive; it is found at once.
        Menu added = c.model.menuById(1);
        // The copy still has the id and uuid of item 1; both must change for it to count as a new
        // item. It keeps position 1 too, yet lands at the end: an insert appends and does not
        // sort.
        added.id = 9;
        added.setUuid(QStringLiteral("m-9"));
        added.is_active = false;
        awaitFuture(c.model.insert(added));
        QTRY_COMPARE(c.model.rowCount(), 5);
        QCOMPARE(c.model.menuById(9).uuidValue(), QStringLiteral("m-9"));
        QCOMPARE(c.listed(), QStringLiteral("1,2,4,5,9"));
        // An insert does not apply the load's filter, so the inactive item 9 stays only until the
        // next load drops it.
        c.reload();
        QCOMPARE(c.listed(), QStringLiteral("1,2,4,5"));
    }

    // A write that fails is passed on and leaves the list as it was.
    void menuInsertFailure()
    {
        ListModelCase<MenuModel> c({menu(1), menu(2)});
        c.reload();
        c.db.scalar(QStringLiteral("DROP TABLE menu"));
        Menu changed = c.model.menuById(2);
        changed.price = 999;
        LogCapture log;
        QSignalSpy resets(&c.model, &QAbstractItemModel::modelReset);
        QVERIFY(failsWith<DBException>(c.model.insert(changed)));
        QCOMPARE(log.matching(QStringLiteral("[MODEL][MENU] op=save status=error")).size(), 1);
        // Gives a list change that was queued in spite of the error the chance to run; without
        // this, the two checks below could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(c.model.menuById(2).price, 120);
        // Called on a pool thread, inside the caller's work, the same.
        QVERIFY(runOnPool([&c, changed] { return failsWith<DBException>(c.model.insert(changed)); }));
    }

    void menuPurge()
    {
        // Item 1 is removed and unused, so it goes; 2 is removed but a receipt item names it; 3 is
        // live. The receipt item with a NULL menu_id matters because in SQL a NOT IN over a list
        // holding NULL is never true: a purge that compared against it unfiltered would delete
        // nothing.
        ListModelCase<MenuModel> c({menu(1, "0", 1, "5"), menu(2, "0", 1, "5"), menu(3),
                                    receiptItem("i1", "menu_id", "2"), receiptItem("i2", "menu_id", "NULL")});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.purge(QStringLiteral("menu")), QStringLiteral("2,3"));
    }

    void menuCategories()
    {
        // Category 6 comes first because it has a position; those with NULL follow by id, though
        // SQLite alone would put NULL first. 2 is listed although its only item is removed, and 3
        // is listed for its child 4, which has no item or child and is left out itself.
        ListModelCase<MenuCategoriesModel> c({category(1), category(2), category(3), category(4, "3"),
                                              category(5, "NULL", "NULL"), category(6, "NULL", "1"),
                                              category(7, "NULL", "NULL", "9"), category(8, "NULL", "NULL"),
                                              category(9, "8", "NULL", "4"), menu(1, "0", 1, "NULL", "1"),
                                              menu(2, "0", 1, "3", "2"), menu(3, "0", 1, "NULL", "6"),
                                              menu(4, "0", 1, "NULL", "7")});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        // 5 has nothing; 7 is removed; 8's only child is removed.
        QCOMPARE(c.listed(), QStringLiteral("6,1,2,3"));
        QCOMPARE(rolesOfRow(c.model, 1, {257, 258, 259, 265, 268, 269}), QStringLiteral("1|c-1|0|0|0|-"));
        // Role 257 carries the category's id, yet its name is menuId.
        QCOMPARE(c.model.roleNames().value(257), QByteArray("menuId"));
        QCOMPARE(c.model.parentIdOf(6), 0);
        // Of the two removed categories only 9 goes. 7 stays because menu item 4 still names it.
        QCOMPARE(c.purge(QStringLiteral("menu_category")), QStringLiteral("1,2,3,4,5,6,7,8"));
        checkFailedLoad(c, QStringLiteral("menu_category"), QStringLiteral("MENUCATEGORIES"));
    }

    // descendantIds walks the list once: a child listed before its parent is not found.
    void categoryDescendants_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("below");
        // Positions set the list order. With 9 before 5, the walk from 1 takes 9 (parent 1), then
        // 5 (parent 9, already taken). In the second case 5 is met while 9 is still unknown and is
        // passed over, so only 9 is found. The menu item is there to keep category 5 in the list.
        QTest::newRow("parent first") << QStringList{category(9, "1", "1"), category(5, "9", "2"), menu(1, "0", 1, "NULL", "5")}
                                      << QList<int>{9, 5};
        QTest::newRow("child first") << QStringList{category(5, "9", "1"), category(9, "1", "2"), menu(1, "0", 1, "NULL", "5")}
                                     << QList<int>{9};
    }
    void categoryDescendants()
    {
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, below);
        ListModelCase<MenuCategoriesModel> c(rows);
        QCOMPARE(c.error, QString());
        c.reload();
        QCOMPARE(c.model.descendantIds(1), below);
        // Direct children do not depend on the order, so 5 is found under 9 in both cases.
        QCOMPARE(c.model.childCategories(9).size(), 1);
    }

    void barcodeGrouping()
    {
        // Live rows with the same code become one entry: 4 and 12 give id 4 with the menu and time
        // of 12. "ABC" and "abc" stay apart. Removed rows take no part: 222 is listed as 5, not 3,
        // and 111 is missing. A NULL menu reads as 0.
        ListModelCase<BarcodeModel> c({barcode(12, "4600000000017", "9"), barcode(4, "4600000000017", "5"),
                                       barcode(6, "ABC", "NULL"), barcode(7, "abc", "3"), barcode(8, "ABC", "NULL"),
                                       barcode(2, "111", "1", "5"), barcode(3, "222", "1", "5"), barcode(5, "222", "2")});
        QCOMPARE(c.error, QString());
        QCOMPARE(c.reload(), 1);
        QCOMPARE(c.listed(), QStringLiteral("4,5,6,7"));
        QCOMPARE(rolesOfRow(c.model, 0, roleRange(257, 263)), QStringLiteral("4|9|4600000000017|12|0|0|-"));
        QCOMPARE(c.model.data(c.model.index(0), 259).typeId(), QMetaType::QByteArray);
        QCOMPARE(c.model.data(c.model.index(1), 258), QVariant(2));
        QCOMPARE(c.model.data(c.model.index(2), 258), QVariant(0));
        QCOMPARE(c.purge(QStringLiteral("barcode")), QStringLiteral("4,5,6,7,8,12"));
        checkFailedLoad(c, QStringLiteral("barcode"), QStringLiteral("BARCODE"));
    }

    // The index gives, field for field, the entry a walk over the list with
    // MarkCode::sameProduct finds first, for stored codes, other forms of them
    // and codes never stored; also after a rebuild over another list.
    void barcodeLookupAgreesWithTheWalk()
    {
        BarcodeLookup lookup;
        // Before any rebuild the index is empty and must answer with a default barcode.
        QCOMPARE(barcodeText(lookup.find(MarkCode("4600000000017"), {})), barcodeText(Barcode()));
        for (int count : {7, 3000}) {
            const QList<Barcode> rows = barcodeEntries(count);
            // find is given the same list the index was built from. Keep the two together: rebuild
            // whenever the list changes.
            lookup.rebuild(rows);
            QList<QByteArray> scans;
            for (const Barcode &row : rows)
                scans << row.barcode << "0" + row.barcode << "010" + row.barcode.left(13) + "21x\x1d" "91y"
                      << row.barcode.left(7) + "99999" << row.barcode + "7";
            scans << "" << "2" << "5000000000000" << "' OR '1'='1";
            // What sameProduct compares, worked out once per stored code.
            QList<QByteArray> products;
            // products runs parallel to rows, so an index into one is valid in the other, and
            // indexOf gives the first entry in list order. Working the keys out once matters at
            // 3000 entries: about 15,000 scans against 3000 codes would otherwise mean up to 45
            // million key computations.
            for (const Barcode &row : rows)
                products << MarkCode(row.barcode).productKey();
            for (const QByteArray &scanned : scans) {
                const MarkCode code(scanned);
                const qsizetype first = products.indexOf(code.productKey());
                const Barcode walked = first < 0 ? Barcode() : rows.at(first);
                if (first >= 0)
                    QVERIFY(code.sameProduct(walked.barcode));
                QCOMPARE(barcodeText(lookup.find(code, rows)), barcodeText(walked));
            }
        }
        // Rebuilding over an empty list must drop the old entries; a leftover one would point into
        // a list that no longer has rows.
        lookup.rebuild({});
        QCOMPARE(lookup.find(MarkCode("4600000000017"), {}).id, 0);
    }

    void barcodeLookup_data()
    {
        QTest::addColumn<QByteArray>("scanned");
        QTest::addColumn<int>("id");
        QTest::newRow("same code") << QByteArray("4600000000017") << 4;
        // 10 is stored as 04607000000019 and 40 as exactly the scanned code. Both are the same
        // product, so the earlier entry wins over the exact match.
        QTest::newRow("ean-13 against gtin-14") << QByteArray("4607000000019") << 10;
        QTest::newRow("datamatrix against ean-13") << QByteArray("0104600000000017215abcde\x1d" "93dGVz") << 4;
        // Entries 20 and 21 both begin with 2212345, as does the scan; the digits after that
        // differ in all three and do not count. The first entry is the answer.
        QTest::newRow("weight code, other weight") << QByteArray("2212345012345") << 20;
        QTest::newRow("weight code, other product") << QByteArray("2212346000000") << 0;
        QTest::newRow("long weight code") << QByteArray("22123459999999XYZ") << 20;
        // 2012 finds the entry stored as 2099: the two count as one product although their digits
        // differ.
        QTest::newRow("short codes") << QByteArray("2012") << 30;
        QTest::newRow("not digits") << QByteArray("QR-LABEL") << 31;
        QTest::newRow("unknown") << QByteArray("5000000000000") << 0;
        QTest::newRow("quotes") << QByteArray("' OR '1'='1") << 0;
    }
    // The first entry of the same product in list order, as a walk with MarkCode::sameProduct finds it.
    void barcodeLookup()
    {
        QFETCH(QByteArray, scanned);
        QFETCH(int, id);
        ListModelCase<BarcodeModel> c({barcode(4, "4600000000017", "5"), barcode(10, "04607000000019", "6"),
                                       barcode(20, "2212345001000", "7"), barcode(21, "2212345002000", "8"),
                                       barcode(30, "2099", "9"), barcode(31, "QR-LABEL", "9"),
                                       barcode(40, "4607000000019", "6")});
        QCOMPARE(c.error, QString());
        // The index is filled by the load, so each code, stored or not, gives id 0 before it.
        QCOMPARE(c.model.barcodeByCode(MarkCode(scanned)).id, 0);
        c.reload();
        const MarkCode code(scanned);
        QCOMPARE(c.model.barcodeByCode(code).id, id);
        int walked = 0;
        // Repeats the search through the model's public roles (259 for the code, 257 for the id)
        // and stops at the first hit. Stored ids are never 0 here, so 0 can stand for "not found".
        for (int row = 0; row < c.model.rowCount() && walked == 0; ++row) {
            const QByteArray stored = c.model.data(c.model.index(row), 259).toByteArray();
            if (code.sameProduct(stored))
                walked = c.model.data(c.model.index(row), 257).toInt();
        }
        QCOMPARE(walked, id);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, not
// in a header.
KV_TEST_GUILESS_MAIN(TestCatalogueModels)
#include "tst_cataloguemodels.moc"
