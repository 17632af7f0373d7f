#include "bluetoothmenusearch.h"

#include "models/kvrecursivesettingsmodel.h"
#include "models/settingsmenuitem.h"
#include "shared/bluetooth/kvbluetoothscanner.h"

#include <QVariantMap>

BluetoothMenuSearch::BluetoothMenuSearch(KVRecursiveSettingsModel *model, QString realName,
                                         KvBluetoothScanner *scanner, QObject *parent)
    : QObject(parent), m_model(model), m_realName(std::move(realName)), m_scanner(scanner)
{
    connect(m_scanner, &KvBluetoothScanner::started, this, &BluetoothMenuSearch::onStarted);
    connect(m_scanner, &KvBluetoothScanner::deviceDiscovered, this, &BluetoothMenuSearch::onDevice);
    connect(m_scanner, &KvBluetoothScanner::errorOccurred, this, &BluetoothMenuSearch::onError);
    connect(m_scanner, &KvBluetoothScanner::finished, this, &BluetoothMenuSearch::onFinished);
}

BluetoothMenuSearch::~BluetoothMenuSearch() = default;

void BluetoothMenuSearch::start()
{
    m_seen.clear();
    m_scanner->start();
}

void BluetoothMenuSearch::stop()
{
    m_scanner->stop();
}

SettingsMenuItem *BluetoothMenuSearch::item() const
{
    return m_model ? m_model->liveSettings().findByRealName(m_realName) : nullptr;
}

void BluetoothMenuSearch::onStarted()
{
    m_seen.clear();
    if (SettingsMenuItem *found = item()) {
        found->clearVariants();
        found->setErrorText(QString());
        found->setIsLoading(true);
    }
}

void BluetoothMenuSearch::onDevice(const BluetoothDevice &device)
{
    if (device.address.isEmpty() || m_seen.contains(device.address))
        return;
    SettingsMenuItem *found = item();
    if (!found)
        return;
    m_seen.insert(device.address);
    const QString name = device.name.isEmpty() ? device.address
                                               : device.name + QStringLiteral(" (") + device.address + QLatin1Char(')');
    const QVariantMap record{{QStringLiteral("name"), device.name},
                             {QStringLiteral("macAddress"), device.address},
                             {QStringLiteral("connectionType"), QStringLiteral("bluetooth")}};
    found->addVariant(name, record);
    m_model->refreshVariantRows();
}

void BluetoothMenuSearch::onError(const QString &text)
{
    if (SettingsMenuItem *found = item()) {
        found->setErrorText(text);
        m_model->refreshVariantRows();
    }
}

void BluetoothMenuSearch::onFinished()
{
    if (SettingsMenuItem *found = item()) {
        found->setIsLoading(false);
        m_model->refreshVariantRows();
    }
}
