/*
 * Pins down two notions of likeness between records: sameContent, which compares what they hold,
 * and operator==, which for some types follows the update time and not the values. The first tests
 * change one field of a filled record and compare it with the original. The later ones take
 * records through a migrated database, writing them with EntityRepo and journalling them with
 * SyncModel, whose entries land in the sync table. There changedContent picks the records whose
 * content differs from the stored ones, and its result is what gets written.
 */
#include "entityfixtures.h"
#include "testcaseregistry.h"

#include "entities/contentchanges.h"
#include "entities/order.h"
#include "entities/receipt.h"
#include "entities/receiptfiscal.h"
#include "entities/receiptitem.h"
#include "entities/receiptitemrecipechange.h"
#include "entities/receiptpayment.h"
#include "logic/logicservice.h"
#include "models/syncmodel/syncmodel.h"
#include "repos/entityrepo.h"
#include "testdatabase.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <functional>

using namespace EntityFixtures;

namespace {

template <typename T>
bool sameContent(const T &a, const T &b)
{
    return a.sameContent(b);
}

// Each property of T changed alone on a filled record, through the property
// system (independent of the member list sameContent compares): the names
// of those whose change sameContent does not see, then whether a change of
// the uuid and of the creation time is seen.
template <typename T>
QStringList unseenChanges()
{
    QStringList unseen;
    const T filled = filledEntity<T>(QStringLiteral("u"));
    const QMetaObject &meta = T::staticMetaObject;
    // propertyOffset skips inherited properties, so the loop covers those T itself declares; the
    // uuid and creation time are tried separately below.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // A new copy per round keeps each change alone; otherwise one that sameContent sees would
        // hide a later one it does not.
        T changed = filled;
        QVariant value = property.readOnGadget(&filled);
        // Each typed case yields a value unlike the old one, say 7 to 8 for an int or 1.0 to 1.5
        // for a double. An unchanged value would be reported as unseen even if the property is
        // compared.
        switch (property.typeId()) {
        case QMetaType::QString: value = value.toString() + QStringLiteral("x"); break;
        case QMetaType::Int: value = value.toInt() + 1; break;
        case QMetaType::LongLong: value = value.toLongLong() + 1; break;
        case QMetaType::Bool: value = !value.toBool(); break;
        case QMetaType::Double: value = value.toDouble() + 0.5; break;
        // qFail records the failure without leaving the function, so the loop goes on and lists
        // the untouched property too. A new property type needs its own case here.
        default: QTest::qFail("a property of a type the walk does not change", __FILE__, __LINE__); break;
        }
        property.writeOnGadget(&changed, value);
        if (filled.sameContent(changed))
            unseen << QLatin1String(property.name());
    }
    T other = filled;
    other.setUuid(QStringLiteral("v"));
    if (filled.sameContent(other))
        unseen << QStringLiteral("uuid");
    // Starting again from filled matters: with the uuid still changed, the records would differ
    // even if the creation time were ignored.
    other = filled;
    other.setCreatedAt(filled.createdAtValue() + 1);
    if (filled.sameContent(other))
        unseen << QStringLiteral("created_at");
    return unseen;
}

} // namespace

// Content comparison and equality of records, and the saving of recomputed
// records only when their content changed.
class TestRecordContent : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first word of change picks the record type in comparisons, and the whole text picks the
    // edit. A text that matches no condition there ends in the last else, so a new row needs its
    // own branch.
    void comparisons_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("sameContent");
        QTest::addColumn<bool>("equal");
        QTest::newRow("order: only updated_at") << "order updated_at" << true << false;
        QTest::newRow("order: only change mask") << "order mask" << true << true;
        QTest::newRow("order: comment") << "order comment" << false << false;
        QTest::newRow("order: created_at") << "order created_at" << false << false;
        // The two notions part in both directions: here the content differs while == holds because
        // the update time is the same; in the next row it is the reverse.
        QTest::newRow("receipt: total, same time") << "receipt total" << false << true;
        QTest::newRow("receipt: only updated_at") << "receipt updated_at" << true << false;
        QTest::newRow("item: only discount_uuid") << "item discount_uuid" << true << true;
        QTest::newRow("item: only updated_at") << "item updated_at" << true << true;
        QTest::newRow("item: only mask") << "item mask" << true << true;
        QTest::newRow("item: base created_at") << "item created_at" << false << true;
        // Values that compare equal count as the same content: a null QString equals an empty one,
        // and 0.0 equals -0.0. NaN equals nothing, itself included, so a record holding one counts
        // as changed even against its own copy.
        QTest::newRow("item: null and empty comment") << "item null comment" << true << true;
        QTest::newRow("item: zero and negative zero") << "item -0" << true << true;
        QTest::newRow("item: NaN quantity") << "item nan" << false << true;
        QTest::newRow("recipe change: quantity") << "change quantity" << false << true;
        QTest::newRow("recipe change: updated_at") << "change updated_at" << true << true;
    }
    void comparisons()
    {
        QFETCH(QString, change);
        QFETCH(bool, sameContent);
        QFETCH(bool, equal);
        // `equal` is operator== where the type has one; for items and recipe changes it is ignored.
        if (change.startsWith("order")) {
            const Order a = filledEntity<Order>("o");
            Order b = a;
            // In the mask case the status is set to the value it already has, so at most the
            // change mask can differ.
            if (change == "order updated_at")
                b.setUpdatedAt(a.updated_at + 1);
            else if (change == "order mask")
                b.setStatus(a.status);
            else if (change == "order comment")
                b.setComment("other");
            else
                b.setCreatedAt(a.created_at + 1);
            QCOMPARE(a.sameContent(b), sameContent);
            QCOMPARE(a == b, equal);
            // QVariant compares through the type's own ==, so wrapped records have to agree with
            // the bare ones.
            QCOMPARE(QVariant::fromValue(a) == QVariant::fromValue(b), equal);
        } else if (change.startsWith("receipt")) {
            const Receipt a = filledEntity<Receipt>("r");
            Receipt b = a;
            if (change == "receipt total")
                b.setTotalAmount(a.total_amount + 100);
            else
                b.setUpdatedAt(a.updated_at + 1);
            QCOMPARE(a.sameContent(b), sameContent);
            QCOMPARE(a == b, equal);
            QCOMPARE(QVariant::fromValue(a) == QVariant::fromValue(b), equal);
        } else if (change.startsWith("item")) {
            ReceiptItem a = filledEntity<ReceiptItem>("i");
            ReceiptItem b = a;
            if (change == "item discount_uuid")
                b.setDiscountUuid("other");
            else if (change == "item updated_at")
                b.setUpdatedAt(a.updated_at + 1);
            else if (change == "item mask")
                b.markAllChanged();
            else if (change == "item created_at")
                b.setCreatedAt(a.created_at + 1);
            else if (change == "item null comment")
                a.comment = QString(), b.comment = QStringLiteral("");
            else if (change == "item -0")
                a.quantity = 0.0, b.quantity = -0.0;
            else
                a.quantity = std::nan(""), b.quantity = a.quantity;
            // QFETCH declares a local bool named sameContent that hides the free function, so the
            // call needs the leading ::.
            QCOMPARE(::sameContent(a, b), sameContent);
        } else {
            const ReceiptItemRecipeChange a = filledEntity<ReceiptItemRecipeChange>("c");
            ReceiptItemRecipeChange b = a;
            if (change == "change quantity")
                b.setQuantity(a.quantity + 0.5);
            else
                b.setUpdatedAt(a.updated_at + 1);
            QCOMPARE(a.sameContent(b), sameContent);
        }
    }

    // Every property of each record compared member by member counts but
    // the update time (and an item's discount uuid): a property added to an
    // entity and left out of its member list is caught here.
    void everyPropertyCounts()
    {
        // updated_at is listed only where the type declares it itself. Order and ReceiptItem
        // ignore it too, as comparisons shows, but the walk over a type's own properties does not
        // reach it there.
        QCOMPARE(unseenChanges<Order>(), QStringList());
        QCOMPARE(unseenChanges<Receipt>(), QStringList{"updated_at"});
        QCOMPARE(unseenChanges<ReceiptItem>(), QStringList{"discount_uuid"});
        QCOMPARE(unseenChanges<ReceiptItemRecipeChange>(), QStringList{"updated_at"});
    }

    void paymentAndFiscalEquality()
    {
        ReceiptPayment a = filledEntity<ReceiptPayment>("p");
        ReceiptPayment b = a;
        // Another amount leaves the payments equal and a later update time does not, so == cannot
        // serve to find changed values. Fiscal records likewise ignore the total but tell uuids
        // apart.
        b.setAmount(1);
        QVERIFY(a == b);
        b.setUpdatedAt(a.updated_at + 1);
        QVERIFY(!(a == b));
        ReceiptFiscal c = filledEntity<ReceiptFiscal>("f");
        ReceiptFiscal d = c;
        d.setKktTotal(5);
        QVERIFY(c == d);
        d.setUuid("g");
        QVERIFY(!(c == d));
    }

    // The packing change: load the order, set its status and update time; its
    // changed form holds exactly the status, the uuid and the two times, the
    // journal holds the whole record, and nothing else of the stored row changes.
    void packingStatusChange()
    {
        TestDatabase db;
        db.migrate();
        const Order stored = filledEntity<Order>(QStringLiteral("o-1"));
        EntityRepo::insertAsGiven(stored).waitForFinished();

        LogicService logic;
        Order order = logic.orderLogic(QStringLiteral("o-1")).order().result();
        QVERIFY(order.isValid());
        // A record fresh from the database has no field marked; changedJson below depends on that
        // to leave out what was not set after loading.
        QCOMPARE(order.changedMask, quint64(0));
        order.setStatus(QStringLiteral("packaged"));
        order.setUpdatedAt(1700005000);

        const QJsonObject changed = order.changedJson();
        // uuid and created_at are present although this test set neither. The outer parentheses
        // keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(changed, (QJsonObject{{"status", "packaged"},
                                       {"uuid", "o-1"},
                                       {"created_at", stored.created_at},
                                       {"updated_at", 1700005000}}));
        EntityRepo::insertAsGiven(order).waitForFinished();
        SyncModel journal;
        journal.insert(order).waitForFinished();
        QCOMPARE(db.scalar("SELECT count(*) FROM sync").toInt(), 1);
        // An order travels whole: the journal holds the stored record with the
        // change, every column of its row.
        QJsonObject whole = stored.toJson();
        whole.insert(QStringLiteral("status"), QStringLiteral("packaged"));
        whole.insert(QStringLiteral("updated_at"), 1700005000);
        const QJsonObject journalled = QJsonDocument::fromJson(db.scalar("SELECT body FROM sync").toByteArray()).object();
        // Comparing the keys first catches columns missing or added; the loop then names the key
        // that differs.
        QCOMPARE(journalled.keys(), whole.keys());
        for (const QString &key : whole.keys())
            QVERIFY2(journalled.value(key) == whole.value(key), qPrintable(key));
        QCOMPARE(db.scalar("SELECT name || ' ' || entity_uuid FROM sync").toString(), QStringLiteral("order o-1"));

        // Read again from the database, since order already holds the new values in memory.
        const Order reread = logic.orderLogic(QStringLiteral("o-1")).order().result();
        QJsonObject expected = stored.toJson();
        expected.insert("status", "packaged");
        expected.insert("updated_at", 1700005000);
        QCOMPARE(reread.toJson(), expected);
    }

    // Recomputed items and receipts whose content did not change are not saved
    // again; only the changed ones are written.
    void recomputedRecordsSavedOnlyWhenChanged()
    {
        TestDatabase db;
        db.migrate();
        QList<ReceiptItem> items;
        for (const char *uuid : {"i-1", "i-2", "i-3"})
            items << filledEntity<ReceiptItem>(QLatin1String(uuid));
        EntityRepo::insertAsGiven(items).waitForFinished();
        const QList<ReceiptItem> stored = readAll<ReceiptItem>("SELECT * FROM receipt_item ORDER BY uuid");

        QList<ReceiptItem> recomputed = stored;
        for (ReceiptItem &item : recomputed) {
            // Both are fields that sameContent ignores for an item, so all three still count as
            // unchanged.
            item.setDiscountUuid(QStringLiteral("d-9"));
            item.setUpdatedAt(1800000000);
        }
        QVERIFY(changedContent(recomputed, stored).isEmpty());
        SyncModel journal;
        journal.insert(changedContent(recomputed, stored)).waitForFinished();
        QCOMPARE(db.scalar("SELECT count(*) FROM sync").toInt(), 0);

        recomputed[1].setPrice(recomputed[1].price + 10);
        // An item with no stored counterpart counts as changed, so two are to be saved: i-2 for
        // its price, and i-new.
        recomputed << filledEntity<ReceiptItem>(QStringLiteral("i-new"));
        const QList<ReceiptItem> toSave = changedContent(recomputed, stored);
        QCOMPARE(toSave.size(), 2);
        QCOMPARE(toSave[0].uuid, QStringLiteral("i-2"));
        QCOMPARE(toSave[1].uuid, QStringLiteral("i-new"));
        EntityRepo::insertAsGiven(toSave).waitForFinished();
        journal.insert(toSave).waitForFinished();
        QCOMPARE(db.scalar("SELECT group_concat(entity_uuid) FROM (SELECT entity_uuid FROM sync ORDER BY id)").toString(),
                 QStringLiteral("i-2,i-new"));
        // The three stored items all got this time in memory; finding it on i-2 alone shows that
        // i-1 and i-3 were not written.
        QCOMPARE(db.scalar("SELECT group_concat(uuid) FROM receipt_item WHERE updated_at = 1800000000").toString(),
                 QStringLiteral("i-2"));
        // The 3 stored items plus i-new make 4, so i-2 replaced its row instead of adding one.
        QCOMPARE(db.scalar("SELECT count(*) FROM receipt_item").toInt(), 4);

        const Receipt receipt = filledEntity<Receipt>(QStringLiteral("r-1"));
        EntityRepo::insertAsGiven(receipt).waitForFinished();
        Receipt again = readAll<Receipt>("SELECT * FROM receipt").first();
        again.setUpdatedAt(1800000000);
        // A row read back is held against the record that was written, so this also shows that
        // storing a receipt does not alter its content.
        QVERIFY(changedContent(QList<Receipt>{again}, QList<Receipt>{receipt}).isEmpty());
    }
};

KV_TEST_GUILESS_MAIN(TestRecordContent)
#include "tst_recordcontent.moc"
