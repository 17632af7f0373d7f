/*
 * Checks the settings tree made of AMenu and SettingsMenuItem: a menu holds items, an item may
 * have named variants, and each variant is a menu again. An item's value selects a variant by
 * name, and its real value then comes from that variant. The tests follow this rule through the
 * walks over the tree, the value maps, lookups, JSON and the data stream. Menus compare equal by
 * names alone, so tests that need more also compare value maps or single fields.
 */
#include "models/amenu.h"
#include "models/settingsmenuitem.h"
#include "models/settingsmenuiterator.h"
#include "models/settingsmenuleveliterator.h"
#include "testcaseregistry.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QTest>

namespace {

// A printer setting whose "network" variant carries an address and a port,
// whose "usb" variant carries a device with a nested "baud" choice, and a
// heading and a plain switch after it.
AMenu printerMenu()
{
    // The heading comes first, so the connection is items[1], the index the tests below use.
    AMenu menu;
    menu.addTitle(QStringLiteral("Печать"), UsefulEveryone);
    SettingsMenuItem &connection = menu.addItem(QStringLiteral("Подключение"), QStringLiteral("network"),
                                                QStringLiteral("printer.connection"));
    AMenu &network = connection.addVariant(QStringLiteral("network"), 1);
    network.addItem(QStringLiteral("Адрес"), QStringLiteral("10.0.0.5"), QStringLiteral("printer.host"));
    network.addItem(QStringLiteral("Порт"), 9100, QStringLiteral("printer.port"), QVariant(), UsefulEngineer);
    AMenu &usb = connection.addVariant(QStringLiteral("usb"), 2);
    // Shares the real name "printer.host" with the address in the other variant, which lets the
    // tests tell the first match from all matches.
    SettingsMenuItem &device = usb.addItem(QStringLiteral("Устройство"), QStringLiteral("/dev/usb/lp0"),
                                           QStringLiteral("printer.host"));
    // The device's value is a path and matches neither variant, so the parity setting is part of
    // the tree but not visible.
    device.addVariant(QStringLiteral("9600"), 9600).addItem(QStringLiteral("Чётность"), false,
                                                            QStringLiteral("printer.parity"));
    device.addVariant(QStringLiteral("115200"), 115200);
    // Built with the value, the item takes its variant's real value once set.
    connection.setValue(QStringLiteral("network"));
    // No real name is given, so the item goes by its own name there too. The last three arguments
    // make it optional, give it a comment and set widget code 1, the switch.
    menu.addItem(QStringLiteral("Звук"), true, QString(), QVariant(), UsefulEveryone, false, QStringLiteral("бип"), 1);
    return menu;
}

// Reduces items to their names, in order, so that walks and lookups can be compared as plain
// lists.
QStringList names(const QList<SettingsMenuItem *> &items)
{
    QStringList list;
    for (const SettingsMenuItem *item : items)
        list << item->name();
    return list;
}

// Works for both iterators, as they share the constructor from a menu, hasNext() and next(). The
// menu is not const, since the iterators hand out items that can be changed.
template <typename Iterator>
QStringList walk(AMenu &menu)
{
    QStringList list;
    for (Iterator it(menu); it.hasNext();)
        list << it.next().name();
    return list;
}

// Gives the raw bytes of a menu, so they can be cut short or compared with a second writing.
QByteArray streamed(const AMenu &menu)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << menu;
    return bytes;
}

} // namespace

// Apart from the table-driven cases, each slot builds the menus it needs and changes only its own
// copies.
class TestSettingsMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void construction()
    {
        // With only a name and a value, the name doubles as the real name and the value as the
        // real value.
        const SettingsMenuItem plain(QStringLiteral("Имя"), 5);
        QCOMPARE(plain.realName(), QStringLiteral("Имя"));
        QCOMPARE(plain.realValue(), QVariant(5));
        QVERIFY(plain.isRequired());
        QCOMPARE(plain.usefulLevel(), UsefulEveryone);

        AMenu menu;
        // The level is set before anything is added, because an added item takes the level the
        // menu has.
        menu.setLevel(2);
        SettingsMenuItem &item = menu.addItem(QStringLiteral("a"), 1, QStringLiteral("r"), 7);
        QCOMPARE(item.level(), 2);
        // A real value given explicitly wins over the value 1.
        QCOMPARE(item.realValue(), QVariant(7));
        menu.addTitle(QStringLiteral("Заголовок"), UsefulEngineer);
        const SettingsMenuItem &title = menu.items.last();
        QVERIFY(title.isTitle());
        // A heading carries no value, so unlike a plain item it is not required.
        QVERIFY(!title.isRequired());
        QVERIFY(!title.value().isValid());
        QCOMPARE(title.realName(), QStringLiteral("Заголовок"));
        QCOMPARE(title.level(), 2);

        QCOMPARE(SettingsMenuItem(QString(), 0, QString(), QVariant(), UsefulEveryone, true, QString(), 0)
                     .widgetTypeName(),
                 QString());
        // The position in the list is the widget code. Code 4 has no widget and gives an empty
        // name, the same as code 0.
        const QStringList widgetNames{QString(), "switch", "filePicker", "cameraPicker", QString()};
        for (int code = 0; code < widgetNames.size(); ++code)
            QCOMPARE(SettingsMenuItem(QStringLiteral("w"), 0, QString(), QVariant(), UsefulEveryone, true, QString(),
                                      code)
                         .widgetTypeName(),
                     widgetNames.at(code));
    }

    // The value selects a variant by its exact name and takes its real value.
    void valuesAndVariants_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("real");
        // "usb" was added with the real value 2. The other rows match no variant, so the real
        // value is the value itself.
        QTest::newRow("variant name") << QVariant(QStringLiteral("usb")) << QVariant(2);
        QTest::newRow("other case") << QVariant(QStringLiteral("USB")) << QVariant(QStringLiteral("USB"));
        QTest::newRow("no variant") << QVariant(QStringLiteral("serial")) << QVariant(QStringLiteral("serial"));
        QTest::newRow("number") << QVariant(3) << QVariant(3);
    }
    void valuesAndVariants()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, real);
        AMenu menu = printerMenu();
        // The connection starts on "network" with the real value 1, so a value without a variant
        // must also replace that old real value.
        SettingsMenuItem &item = menu.items[1];
        item.setValue(value);
        QCOMPARE(item.value(), value);
        QCOMPARE(item.realValue(), real);
    }

    void variantOperations()
    {
        SettingsMenuItem item(QStringLiteral("x"), QString());
        // The item starts with an empty value, which setVariants() further down depends on.
        item.addVariant(QStringLiteral("a"), 1);
        item.addVariant(QStringLiteral("a"), 2);
        // Adding a name twice lists it twice but keeps one menu under it, with the later real
        // value 2. That is why looking up 1 finds nothing.
        QCOMPARE(item.variantNames(), (QStringList{"a", "a"}));
        QCOMPARE(item.options().size(), 1);
        QCOMPARE(item.variantMenu(QStringLiteral("a")).realValue(), QVariant(2));
        // A variant's menu lies one level below its item, here 0 + 1.
        QCOMPARE(item.variantMenu(QStringLiteral("a")).level(), 1);
        QCOMPARE(item.variantNameFor(2), QVariant(QStringLiteral("a")));
        QVERIFY(!item.variantNameFor(1).isValid());
        // Asking for an unknown variant with variantMenu() gives a menu without a real value and
        // creates nothing; variantMenuRef() below does create it, so options() grows from 1 to 2.
        QVERIFY(!item.variantMenu(QStringLiteral("b")).realValue().isValid());
        QCOMPARE(item.options().size(), 1);
        item.variantMenuRef(QStringLiteral("b"));
        QCOMPARE(item.options().size(), 2);

        // An empty value selects the first name; a kept value stays even
        // when the names no longer hold it.
        item.setVariants({QStringLiteral("p"), QStringLiteral("q")});
        QCOMPARE(item.value(), QVariant(QStringLiteral("p")));
        QCOMPARE(item.realValue(), QVariant(QStringLiteral("p")));
        // "p" is no longer among the names but is kept, along with its real value.
        item.setVariants({QStringLiteral("r")});
        QCOMPARE(item.value(), QVariant(QStringLiteral("p")));
        QCOMPARE(item.realValue(), QVariant(QStringLiteral("p")));
        SettingsMenuItem empty(QStringLiteral("e"), QVariant());
        // With no names to choose from, the invalid value turns into an empty string, which is a
        // valid variant.
        empty.setVariants({});
        QCOMPARE(empty.value(), QVariant(QString()));
        QVERIFY(empty.value().isValid());
        QCOMPARE(empty.realValue(), QVariant(QString()));
        QVERIFY(!empty.hasVariants());

        // Files replace the real value and the widget, while the displayed value keeps "p".
        item.setFiles(QJsonArray{QStringLiteral("a.png")});
        QCOMPARE(item.widgetTypeName(), QStringLiteral("filePicker"));
        QCOMPARE(item.realValue().toJsonArray(), QJsonArray{QStringLiteral("a.png")});
        QCOMPARE(item.value(), QVariant(QStringLiteral("p")));
        item.clearVariants();
        QVERIFY(!item.hasVariants());
        QVERIFY(item.variantNames().isEmpty());
    }

    // The visible walk follows the selected variant only; the full walk
    // visits every variant; the level walk goes level by level.
    void walks()
    {
        // The port shows up although it is meant for engineers: visibleItems() goes by the
        // selected variants and does not filter by useful level.
        AMenu menu = printerMenu();
        QCOMPARE(names(menu.visibleItems()),
                 (QStringList{"Печать", "Подключение", "Адрес", "Порт", "Звук"}));
        menu.items[1].setValue(QStringLiteral("usb"));
        // The device appears without its parity setting, since its path selects neither "9600" nor
        // "115200".
        QCOMPARE(names(menu.visibleItems()), (QStringList{"Печать", "Подключение", "Устройство", "Звук"}));
        // Selects no variant at all, so the connection stands alone. The full walks below run in
        // this state, which shows that they do not depend on the selection.
        menu.items[1].setValue(QStringLiteral("нет"));
        QCOMPARE(names(menu.visibleItems()), (QStringList{"Печать", "Подключение", "Звук"}));

        const QStringList full{"Печать", "Подключение", "Адрес", "Порт", "Устройство", "Чётность", "Звук"};
        // Depth first: the items of a variant come right after the item that owns them, before its
        // next sibling.
        QCOMPARE(walk<SettingsMenuIterator>(menu), full);
        // Breadth first: the three top items, then the items of both variants, and last the parity
        // setting two levels down.
        QCOMPARE(walk<SettingsMenuLevelIterator>(menu),
                 (QStringList{"Печать", "Подключение", "Звук", "Адрес", "Порт", "Устройство", "Чётность"}));
        AMenu none;
        QCOMPARE(walk<SettingsMenuIterator>(none), QStringList());
        QCOMPARE(walk<SettingsMenuLevelIterator>(none), QStringList());

        // Lookups reach unselected variants.
        QCOMPARE(menu.findByRealName(QStringLiteral("printer.host"))->name(), QStringLiteral("Адрес"));
        // Found in the order of the full walk, which is why the single lookup above returns the
        // address and not the device.
        QCOMPARE(names(menu.findAllByRealName(QStringLiteral("printer.host"))), (QStringList{"Адрес", "Устройство"}));
        // Real names are matched with their case, and a miss gives a null pointer that callers
        // have to check.
        QCOMPARE(menu.findByRealName(QStringLiteral("Printer.host")), nullptr);
    }

    void valueMaps()
    {
        AMenu menu = printerMenu();
        // Keyed by displayed name and limited to visible items, so the device is absent. The
        // heading is present with an invalid value.
        QCOMPARE(menu.toValueMap(), (QVariantMap{{"Печать", QVariant()},
                                                 {"Подключение", QStringLiteral("network")},
                                                 {"Адрес", QStringLiteral("10.0.0.5")},
                                                 {"Порт", 9100},
                                                 {"Звук", true}}));
        // Keyed by real name, with the variant's 1 in place of "network", and without the heading.
        // Only the selected variant is visited, so the device cannot overwrite "printer.host".
        QCOMPARE(menu.toRealValueMap(), (QVariantMap{{"printer.connection", 1},
                                                     {"printer.host", QStringLiteral("10.0.0.5")},
                                                     {"printer.port", 9100},
                                                     {"Звук", true}}));
    }

    void equalityComparesNamesOnly()
    {
        AMenu a = printerMenu();
        AMenu b = printerMenu();
        // Value and level now differ while the names are the same, and the menus still count as
        // equal.
        b.items[1].setValue(QStringLiteral("usb"));
        b.setLevel(4);
        QVERIFY(a == b);
        b.items.removeLast();
        QVERIFY(a != b);
    }

    // JSON keeps the tree but not the editor state; a variant missing from
    // the names is lost.
    void jsonRoundTrip()
    {
        AMenu menu = printerMenu();
        SettingsMenuItem &connection = menu.items[1];
        // The four settings below are editor state and must come back at their defaults.
        connection.setErrorText(QStringLiteral("ошибка"));
        connection.setIsLoading(true);
        connection.setOnlyVariants(true);
        connection.setWidgetType(3);
        // Creates a variant menu without adding its name to the variant names, so reading back has
        // no name to find it by.
        connection.variantMenuRef(QStringLiteral("hidden")).addItem(QStringLiteral("Скрыт"), 1);
        const QJsonObject json = menu.toJson();
        QVERIFY(json.value("items").toArray().at(1).toObject().contains("options"));
        QVERIFY(!json.value("items").toArray().at(1).toObject().contains("widgetType"));

        AMenu read;
        QVERIFY(read.fromJson(json));
        // This proves matching names only; the checks that follow cover the fields and the real
        // values.
        QVERIFY(read == menu);
        const SettingsMenuItem &back = read.items.at(1);
        QCOMPARE(back.errorText(), QString());
        QVERIFY(!back.isLoading());
        QVERIFY(!back.onlyVariants());
        QCOMPARE(back.widgetType(), 0);
        QCOMPARE(back.variantNames(), (QStringList{"network", "usb"}));
        QVERIFY(!back.options().contains(QStringLiteral("hidden")));
        QCOMPARE(read.toRealValueMap(), menu.toRealValueMap());
        QCOMPARE(read.items.last().comment(), QStringLiteral("бип"));
        QVERIFY(!read.items.last().isRequired());
        // The nested names keep the order in which they were added. Sorted as text, "115200" would
        // come first.
        QCOMPARE(read.items.at(1).variantMenu(QStringLiteral("usb")).items.first().variantNames(),
                 (QStringList{"9600", "115200"}));
    }

    // Truncated or mistyped JSON reads as the rules say.
    void jsonEdgeCases_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The result tells whether any items were read, not whether the JSON was sound.
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("level");
        QTest::addColumn<QVariant>("realValue");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<bool>("firstRequired");
        // The level 3 and the real value are taken over even though the call returns false.
        QTest::newRow("empty items") << QByteArray(R"({"items": [], "level": 3, "real_value": "x"})") << false << 0
                                     << 3 << QVariant(QStringLiteral("x")) << QString() << false;
        QTest::newRow("no items") << QByteArray(R"({"level": 2})") << false << 0 << 2 << QVariant() << QString()
                                  << false;
        // The number 5 is not skipped: it becomes a blank item, so the count is 2 and the first
        // name is empty.
        QTest::newRow("element not an object")
            << QByteArray(R"({"items": [5, {"name": "b", "isRequired": true}]})") << true << 2 << 0 << QVariant()
            << QString() << false;
        // A field of the wrong type reads as its empty or zero default, and the rest of the item
        // is still read.
        QTest::newRow("mistyped fields")
            << QByteArray(R"({"items": [{"name": 7, "level": "x", "m_menu_names": "a", "options": []}], "level": "y"})")
            << true << 1 << 0 << QVariant() << QString() << false;
        // The variant name "v" has no menu behind it, and the item is read all the same.
        QTest::newRow("names without options")
            << QByteArray(R"({"items": [{"name": "c", "value": "v", "m_menu_names": ["v"]}]})") << true << 1 << 0
            << QVariant() << QStringLiteral("c") << false;
        // For an array, QJsonDocument::object() returns an empty object, so this reads like a menu
        // with no fields.
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false << 0 << 0 << QVariant() << QString()
                                       << false;
        // The parser rejects the text as a whole and gives a null document, so the item that had
        // begun is not read either.
        QTest::newRow("truncated") << QByteArray(R"({"items": [{"name": "a")") << false << 0 << 0 << QVariant()
                                   << QString() << false;
    }
    void jsonEdgeCases()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, result);
        QFETCH(int, items);
        QFETCH(int, level);
        QFETCH(QVariant, realValue);
        QFETCH(QString, firstName);
        QFETCH(bool, firstRequired);
        AMenu menu;
        QCOMPARE(menu.fromJson(QJsonDocument::fromJson(json).object()), result);
        QCOMPARE(menu.items.size(), items);
        QCOMPARE(menu.level(), level);
        QCOMPARE(menu.realValue(), realValue);
        if (items > 0) {
            QCOMPARE(menu.items.first().name(), firstName);
            // No case expects true: an item read from JSON without the field is not required,
            // whereas one built in code is.
            QCOMPARE(menu.items.first().isRequired(), firstRequired);
            // Reading does not fill in a missing real name from the name, as the constructor does.
            QCOMPARE(menu.items.first().realName(), QString());
        }
    }

    // The data stream keeps every streamed field; one that ends early leaves
    // the menu as it was.
    void dataStream()
    {
        AMenu menu = printerMenu();
        menu.setLevel(1);
        // Selects a variant other than the one printerMenu() sets, so the selection itself has to
        // travel through the stream.
        menu.items[1].setValue(QStringLiteral("usb"));
        const QByteArray bytes = streamed(menu);

        AMenu read;
        QDataStream in(bytes);
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(read == menu);
        QCOMPARE(read.level(), 1);
        // Equality looks at names only, so the values are compared through both maps.
        QCOMPARE(read.toValueMap(), menu.toValueMap());
        QCOMPARE(read.toRealValueMap(), menu.toRealValueMap());
        QCOMPARE(read.items.at(1).variantNames(), menu.items.at(1).variantNames());
        QCOMPARE(read.items.at(1).usefulLevel(), menu.items.at(1).usefulLevel());
        QCOMPARE(read.items.last().comment(), QStringLiteral("бип"));
        // Writing the copy again must give the same bytes, which would expose a streamed field
        // that was not restored.
        QCOMPARE(streamed(read), bytes);

        // Items read are appended to those held.
        AMenu twice = menu;
        QDataStream again(bytes);
        again >> twice;
        QCOMPARE(twice.items.size(), 2 * menu.items.size());

        // Cuts at nothing, inside the first number, in the middle and one byte before the end. The
        // last one shows that the menu must not be touched until the whole stream has been read.
        for (const qsizetype cut : {qsizetype(0), qsizetype(4), bytes.size() / 2, bytes.size() - 1}) {
            AMenu kept = printerMenu();
            QDataStream truncated(bytes.left(cut));
            truncated >> kept;
            QVERIFY(truncated.status() != QDataStream::Ok);
            QCOMPARE(kept.items.size(), printerMenu().items.size());
            QCOMPARE(kept.toValueMap(), printerMenu().toValueMap());
        }
        // A count no stream could hold.
        QByteArray huge;
        QDataStream out(&huge, QIODevice::WriteOnly);
        // Claims 2^60 items and supplies one more number, so the reader has to give up when the
        // data runs out and leave the menu as it was.
        out << (qint64(1) << 60) << qint64(1);
        AMenu kept = printerMenu();
        QDataStream nonsense(huge);
        nonsense >> kept;
        QVERIFY(kept == printerMenu());
    }

    void metaType()
    {
        AMenu menu = printerMenu();
        const QVariant held = QVariant::fromValue(menu);
        // The type has to be known to Qt's meta-type system under exactly this name, and a menu
        // must survive being stored in a QVariant and taken out again.
        QCOMPARE(QByteArray(held.typeName()), QByteArray("AMenu"));
        QVERIFY(held.value<AMenu>() == menu);
    }
};

KV_TEST_GUILESS_MAIN(TestSettingsMenu)
#include "tst_settingsmenu.moc"
