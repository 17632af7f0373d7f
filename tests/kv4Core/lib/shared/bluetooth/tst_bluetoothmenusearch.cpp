#include "fakebluetoothscanner.h"
#include "shared/permission/permissionrequester.h"
#include "models/kvrecursivesettingsmodel.h"
#include "models/settingsmenuitem.h"
#include "shared/bluetooth/bluetoothmenusearch.h"
#include "testcaseregistry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A scanner setting with a stale choice, beside a plain one.
AMenu menu()
{
    AMenu m;
    SettingsMenuItem &scanner =
        m.addItem(QStringLiteral("Сканер"), QString(), QStringLiteral("scanner.bluetooth"));
    scanner.addVariant(QStringLiteral("старый"), QStringLiteral("00:00:00:00:00:01"));
    m.addItem(QStringLiteral("Имя"), QStringLiteral("Касса 1"), QStringLiteral("terminal.name"));
    return m;
}

} // namespace

class TestBluetoothMenuSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A scan fills the item's choices: cleared and loading at the start,
    // each device once with its record, loading off at the end; every change
    // after the start refreshes the rows.
    void fillsTheSettingsItem()
    {
        KVRecursiveSettingsModel model(menu());
        FakeBluetoothScanner scanner;
        BluetoothMenuSearch search(&model, QStringLiteral("scanner.bluetooth"), &scanner);
        SettingsMenuItem *item = model.liveSettings().findByRealName(QStringLiteral("scanner.bluetooth"));
        QVERIFY(item);

        search.start();
        QCOMPARE(scanner.scans, 1);
        QVERIFY(item->isLoading());
        QCOMPARE(item->variantNames(), QStringList());

        scanner.discover(QStringLiteral("Сканер склада"), QStringLiteral("00:11:22:33:44:55"));
        scanner.discover(QStringLiteral("Сканер склада"), QStringLiteral("00:11:22:33:44:55"));
        scanner.discover(QString(), QStringLiteral("00:11:22:33:44:66"));
        QCOMPARE(item->variantNames(), (QStringList{QStringLiteral("Сканер склада (00:11:22:33:44:55)"),
                                                 QStringLiteral("00:11:22:33:44:66")}));
        const QVariantMap record =
            item->options().value(QStringLiteral("00:11:22:33:44:66")).realValue().toMap();
        QCOMPARE(record.value(QStringLiteral("connectionType")).toString(), QStringLiteral("bluetooth"));
        QCOMPARE(record.value(QStringLiteral("macAddress")).toString(), QStringLiteral("00:11:22:33:44:66"));

        scanner.finish();
        QVERIFY(!item->isLoading());

        // The next scan starts afresh: a device seen before is listed again, once.
        search.start();
        scanner.discover(QStringLiteral("Сканер склада"), QStringLiteral("00:11:22:33:44:55"));
        QCOMPARE(item->variantNames().size(), 1);
    }

    // A failure shows on the item and ends the loading; without the
    // platform's permission the scan never starts.
    void failureShowsOnTheItem()
    {
        KVRecursiveSettingsModel model(menu());
        FakeBluetoothScanner scanner;
        BluetoothMenuSearch search(&model, QStringLiteral("scanner.bluetooth"), &scanner);
        SettingsMenuItem *item = model.liveSettings().findByRealName(QStringLiteral("scanner.bluetooth"));
        search.start();
        scanner.failWith(QStringLiteral("Адаптер выключен"));
        QCOMPARE(item->errorText(), QStringLiteral("Адаптер выключен"));
        QVERIFY(!item->isLoading());

        const PermissionRequester::Platform previous = PermissionRequester::setPlatform(
            {[](const Permission &) { return PermissionStatus::Undetermined; },
             [](const Permission &, std::function<void(PermissionStatus)> answer) { answer(PermissionStatus::Denied); }});
        search.start();
        PermissionRequester::setPlatform(previous);
        QTRY_VERIFY(!item->errorText().isEmpty() && item->errorText() != QStringLiteral("Адаптер выключен"));
        QCOMPARE(scanner.scans, 1);
        QVERIFY(!item->isLoading());
    }

    // An item the menu does not have is left alone.
    void unknownItemIsIgnored()
    {
        KVRecursiveSettingsModel model(menu());
        FakeBluetoothScanner scanner;
        BluetoothMenuSearch search(&model, QStringLiteral("no.such.item"), &scanner);
        search.start();
        scanner.discover(QStringLiteral("x"), QStringLiteral("00:11:22:33:44:55"));
        scanner.finish();
        QCOMPARE(model.liveSettings().findByRealName(QStringLiteral("scanner.bluetooth"))->variantNames().size(), 1);
    }
};

KV_TEST_GUILESS_MAIN(TestBluetoothMenuSearch)
#include "tst_bluetoothmenusearch.moc"
