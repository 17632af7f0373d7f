/*
 * Checks how KVRecursiveSettingsModel flattens a nested AMenu into rows and keeps the rows and the
 * menu in step. The tests build a model from one small menu, change it through setData,
 * setMinUsefulLevel or a real name, and then compare row names, signals and stored values. A
 * recurring question is when the row list is rebuilt: choosing a variant through setData resets
 * the model, while a change by real name reaches the stored menu and leaves the rows as they were.
 */
#include "models/kvrecursivesettingsmodel.h"
#include "models/settingsmenuitem.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Qt::UserRole is 256, so the model's own roles start at 257. The numbers are written out, so a
// role inserted or moved in the model fails here instead of shifting along unnoticed.
constexpr int NameRole = 257;
constexpr int ValueRole = 258;
// Carries the item's real value: once "network" is set it reads 1, the value given to that
// variant.
constexpr int AdditionalDataRole = 259;
constexpr int DataTypeRole = 260;

// A connection choice whose "network" variant holds an address, an advanced
// port and a switch, then a plain text setting.
AMenu menu()
{
    AMenu m;
    // The item is built with "usb" before it has any variants, so its real value starts as the
    // text "usb" and becomes 2 only when the value is set again.
    SettingsMenuItem &connection =
        m.addItem(QStringLiteral("Подключение"), QStringLiteral("usb"), QStringLiteral("printer.connection"));
    AMenu &network = connection.addVariant(QStringLiteral("network"), 1);
    network.addItem(QStringLiteral("Адрес"), QStringLiteral("10.0.0.5"), QStringLiteral("printer.host"));
    network.addItem(QStringLiteral("Порт"), 9100, QStringLiteral("printer.port"), QVariant(), UsefulEngineer);
    connection.addVariant(QStringLiteral("usb"), 2);
    // The value is a bool and the variant holds no items, so this setting takes a single row.
    SettingsMenuItem &sound = network.addItem(QStringLiteral("Звук"), true);
    sound.addVariant(QStringLiteral("громко"), 10);
    m.addItem(QStringLiteral("Имя"), QStringLiteral("Касса 1"), QStringLiteral("terminal.name"));
    return m;
}

// Reads the names through data(), as a view would. A row that is counted but cannot be read shows
// up as an empty string in the list.
QStringList rows(const KVRecursiveSettingsModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), NameRole).toString();
    return names;
}

} // namespace

// Each slot builds its own model, so no state passes from one test to the next. Qt Test runs
// edits() once for each row that edits_data() adds.
class TestKVRecursiveSettingsModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Roles and the default threshold do not depend on a menu, so a model without one must already
    // answer for both.
    void emptyModel()
    {
        KVRecursiveSettingsModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), NameRole).isValid());
        QCOMPARE(model.roleNames().size(), 13);
        // Thirteen roles counted from 257 end at 269.
        QCOMPARE(model.roleNames().value(269), QByteArray("widgetType"));
        QCOMPARE(model.minUsefulLevel(), UsefulAdministrator);
        // A row that does not exist is refused.
        QVERIFY(!model.setData(model.index(0), QStringLiteral("x"), ValueRole));
    }

    void rolesOfARow()
    {
        KVRecursiveSettingsModel model(menu());
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, ValueRole), QVariant(QStringLiteral("usb")));
        QCOMPARE(model.data(row, AdditionalDataRole), QVariant(QStringLiteral("usb")));
        QCOMPARE(model.data(row, DataTypeRole), QVariant(QStringLiteral("QString")));
        QCOMPARE(model.data(row, 261), QVariant(QStringList{"network", "usb"}));
        QCOMPARE(model.data(row, 262), QVariant(0));
        QCOMPARE(model.data(row, 264), QVariant(true));
        QCOMPARE(model.data(row, 269), QVariant(QString()));
        // 256 and 270 lie just outside the model's roles, and -1 gives an invalid index; all three
        // must yield an invalid variant.
        QVERIFY(!model.data(row, 256).isValid());
        QVERIFY(!model.data(row, 270).isValid());
        QVERIFY(!model.data(model.index(-1), NameRole).isValid());
    }

    // The threshold filters rows; a change emits once, the same value nothing.
    void threshold()
    {
        // "network" is chosen before the model is built, so the first row list already holds that
        // variant's items. The port is marked UsefulEngineer: it is missing under the default
        // UsefulAdministrator and appears once the threshold is lowered to its level.
        AMenu m = menu();
        m.items[0].setValue(QStringLiteral("network"));
        KVRecursiveSettingsModel model(m);
        QCOMPARE(rows(model), (QStringList{"Подключение", "Адрес", "Звук", "Имя"}));
        QSignalSpy changed(&model, &KVRecursiveSettingsModel::minUsefulLevelChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setMinUsefulLevel(UsefulEngineer);
        QCOMPARE(rows(model), (QStringList{"Подключение", "Адрес", "Порт", "Звук", "Имя"}));
        model.setMinUsefulLevel(UsefulEngineer);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(resets.size(), 1);
        // Goes through the Qt property system, which returns true only for a declared property
        // that accepts the value, so the property's name is tested as well as its setter.
        QVERIFY(model.setProperty("minUsefulLevel", QVariant::fromValue(UsefulEveryone)));
        QCOMPARE(changed.size(), 2);
    }

    // What one edit does: reset or not, the signal, the real value.
    void edits_data()
    {
        // The number serves both as a model row and as an index into the top-level items. The two
        // agree because "usb" is selected at the start and brings in no nested rows.
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QString>("rowsAfter");
        QTest::addColumn<QVariant>("real");
        const QString usbRows = QStringLiteral("Подключение,Имя");
        QTest::newRow("plain value") << 1 << QVariant(QStringLiteral("Касса 2")) << 0 << usbRows
                                     << QVariant(QStringLiteral("Касса 2"));
        QTest::newRow("variant with items") << 0 << QVariant(QStringLiteral("network")) << 1
                                            << "Подключение,Адрес,Звук,Имя" << QVariant(1);
        // The value is "usb" already, yet setting it rebuilds the rows and turns the real value
        // from the text into 2.
        QTest::newRow("variant without items") << 0 << QVariant(QStringLiteral("usb")) << 1 << usbRows << QVariant(2);
        // A text that names no variant becomes the real value itself and causes no rebuild.
        QTest::newRow("no such variant") << 0 << QVariant(QStringLiteral("serial")) << 0 << usbRows
                                         << QVariant(QStringLiteral("serial"));
        QTest::newRow("a bool always rebuilds") << 0 << QVariant(true) << 1 << usbRows << QVariant(true);
    }
    void edits()
    {
        QFETCH(int, row);
        QFETCH(QVariant, value);
        QFETCH(int, resets);
        QFETCH(QString, rowsAfter);
        QFETCH(QVariant, real);
        KVRecursiveSettingsModel model(menu());
        // The error goes in through the live menu before the spies exist, so it adds no signals
        // and the edit can be seen to clear it.
        model.liveSettings().items[row].setErrorText(QStringLiteral("ошибка"));
        const QString name = model.data(model.index(row), NameRole).toString();
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy valueSpy(&model, &KVRecursiveSettingsModel::settingValueChanged);
        QVERIFY(model.setData(model.index(row), value, ValueRole));
        QCOMPARE(resetSpy.size(), resets);
        // No edit here is announced by dataChanged, not even one without a reset. A listener
        // learns of the new value from settingValueChanged.
        QCOMPARE(changedSpy.size(), 0);
        QCOMPARE(valueSpy.size(), 1);
        // The signal carries the displayed name, such as "Имя", and not the real name
        // "terminal.name".
        QCOMPARE(valueSpy.first(), (QVariantList{name, value}));
        QCOMPARE(rows(model).join(','), rowsAfter);
        QCOMPARE(model.settings().items.at(row).realValue(), real);
        QCOMPARE(model.settings().items.at(row).errorText(), QString());
        // Only the "network" case shows the address row. There the role must have followed the
        // choice to the variant's real value.
        if (rowsAfter.contains(QStringLiteral("Адрес")))
            QCOMPARE(model.data(model.index(0), AdditionalDataRole), QVariant(1));
    }

    // A value that names no variant leaves the rows of the old one until a rebuild.
    void rowsOfAnOldVariantStayUntilARebuild()
    {
        KVRecursiveSettingsModel model(menu());
        // This edit rebuilds and brings in the two nested rows; the next one finds no variant
        // "serial" and rebuilds nothing, so they remain.
        model.setData(model.index(0), QStringLiteral("network"), ValueRole);
        model.setData(model.index(0), QStringLiteral("serial"), ValueRole);
        QCOMPARE(rows(model), (QStringList{"Подключение", "Адрес", "Звук", "Имя"}));
        // Handing the model its own menu back forces the rebuild. "serial" has no items to show,
        // so the nested rows go.
        model.setSettings(model.settings());
        QCOMPARE(rows(model), (QStringList{"Подключение", "Имя"}));
    }

    void otherRolesChangeNothing()
    {
        KVRecursiveSettingsModel model(menu());
        QSignalSpy valueSpy(&model, &KVRecursiveSettingsModel::settingValueChanged);
        // The call returns true although nothing is stored, so the result alone does not tell that
        // a value changed.
        QVERIFY(model.setData(model.index(1), QStringLiteral("x"), NameRole));
        QCOMPARE(model.data(model.index(1), NameRole), QVariant(QStringLiteral("Имя")));
        QCOMPARE(valueSpy.size(), 0);
        // With "usb" selected there are two rows, so 2 is the first row out of range.
        QVERIFY(!model.setData(model.index(2), QStringLiteral("x"), ValueRole));
        QVERIFY(!model.setData(model.index(-1), QStringLiteral("x"), ValueRole));
        QCOMPARE(valueSpy.size(), 0);
    }

    // A copy handed out shares nothing with the rows the model edits.
    void settingsIsACopy()
    {
        KVRecursiveSettingsModel model(menu());
        // Independence is checked in both directions: a menu taken from the model, and further
        // down a menu given to its constructor.
        const AMenu before = model.settings();
        model.setData(model.index(1), QStringLiteral("Касса 9"), ValueRole);
        QCOMPARE(before.items.at(1).value(), QVariant(QStringLiteral("Касса 1")));
        QCOMPARE(model.settings().items.at(1).value(), QVariant(QStringLiteral("Касса 9")));
        AMenu given = menu();
        KVRecursiveSettingsModel other(given);
        other.setData(other.index(1), QStringLiteral("Касса 5"), ValueRole);
        QCOMPARE(given.items.at(1).value(), QVariant(QStringLiteral("Касса 1")));
    }

    void setValueByRealName()
    {
        KVRecursiveSettingsModel model(menu());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Reaches an item of an unselected variant.
        QVERIFY(model.setValueByRealName(QStringLiteral("printer.host"), QStringLiteral("10.0.0.9")));
        QCOMPARE(model.liveSettings().findByRealName(QStringLiteral("printer.host"))->value(),
                 QVariant(QStringLiteral("10.0.0.9")));
        // An item with variants takes the variant of the real value...
        QVERIFY(model.setValueByRealName(QStringLiteral("printer.connection"), 1));
        QCOMPARE(model.liveSettings().items.at(0).value(), QVariant(QStringLiteral("network")));
        // ...and stays as it is when none has it.
        QVERIFY(!model.setValueByRealName(QStringLiteral("printer.connection"), 7));
        QCOMPARE(model.liveSettings().items.at(0).value(), QVariant(QStringLiteral("network")));
        QVERIFY(!model.setValueByRealName(QStringLiteral("nothing"), 1));
        // The stored value is now "network", but this path never resets the model, so the address
        // and the switch stay out of the rows until something rebuilds them.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(rows(model), (QStringList{"Подключение", "Имя"}));
    }

    void refreshAndClear()
    {
        KVRecursiveSettingsModel model(menu());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refreshVariantRows();
        // No item is marked as onlyVariants yet, so there is no row to announce.
        QCOMPARE(changed.size(), 0);
        // The pointer leads into the menu the model holds, so the setters below change the model's
        // own item without a signal.
        SettingsMenuItem *found = model.liveSettings().findByRealName(QStringLiteral("terminal.name"));
        found->setOnlyVariants(true);
        found->setErrorText(QStringLiteral("нет"));
        model.liveSettings().items[0].setOnlyVariants(true);
        model.refreshVariantRows();
        QCOMPARE(changed.size(), 2);
        // One signal goes out per marked row, in row order, so the second belongs to row 1. Its
        // empty role list tells views that any role may have changed.
        QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.at(1).at(2).value<QList<int>>(), QList<int>());
        model.clearErrors();
        QCOMPARE(model.data(model.index(1), 266), QVariant(QString()));
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the generated .moc has to be included after
// it.
KV_TEST_GUILESS_MAIN(TestKVRecursiveSettingsModel)
#include "tst_kvrecursivesettingsmodel.moc"
