#include "qtbluetoothscanner.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>

QtBluetoothScanner::QtBluetoothScanner(QObject *parent) : KvBluetoothScanner(parent) {}

QtBluetoothScanner::~QtBluetoothScanner() = default;

void QtBluetoothScanner::startScan()
{
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        fail(QStringLiteral("Bluetooth-адаптер не найден"));
        return;
    }
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo &info) {
                    Q_EMIT deviceDiscovered({info.name(), info.address().toString()});
                });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &KvBluetoothScanner::finished);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &KvBluetoothScanner::finished);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this] { fail(m_agent->errorString()); });
    }
    m_agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod | QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBluetoothScanner::stop()
{
    if (m_agent && m_agent->isActive())
        m_agent->stop();
}
