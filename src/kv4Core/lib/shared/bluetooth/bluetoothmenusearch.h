#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class KVRecursiveSettingsModel;
class KvBluetoothScanner;
class SettingsMenuItem;
struct BluetoothDevice;

// Fills the choices of one settings item with the Bluetooth devices a scan
// finds. At the start of a scan the item's choices are cleared and it shows
// that it is loading; each device found is added once per scan as a choice
// named after it (its address beside the name), whose value is the device
// record ("name", "macAddress", "connectionType" "bluetooth"); a failure sets
// the item's error text; the end of the scan clears the loading state. The
// item is looked up by its real name in the model's live menu at each event,
// so a menu replaced meanwhile is followed. Lives on the model's thread.
class BluetoothMenuSearch : public QObject
{
    Q_OBJECT
public:
    BluetoothMenuSearch(KVRecursiveSettingsModel *model, QString realName, KvBluetoothScanner *scanner,
                        QObject *parent = nullptr);
    ~BluetoothMenuSearch() override;

public Q_SLOTS:
    void start();
    void stop();

private:
    SettingsMenuItem *item() const;
    void onStarted();
    void onDevice(const BluetoothDevice &device);
    void onError(const QString &text);
    void onFinished();

    QPointer<KVRecursiveSettingsModel> m_model;
    QString m_realName;
    KvBluetoothScanner *m_scanner;
    QSet<QString> m_seen;
};
