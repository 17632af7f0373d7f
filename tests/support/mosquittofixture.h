#pragma once

#include "reservedport.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class MqttClient;

// A real MQTT broker (the system's mosquitto) on a reserved port of 127.0.0.1 for
// one test: logins only from its own password file, sessions kept across a
// restart, and with `Tls::On` only TLS, with a certificate for 127.0.0.1 made
// for the occasion. The broker is stopped by its pid when the fixture goes.
class MosquittoFixture
{
public:
    enum class Tls { Off, On };
    static constexpr const char *Login = "terminal";
    static constexpr const char *Password = "br0ker-Pass";

    explicit MosquittoFixture(Tls tls = Tls::Off);
    ~MosquittoFixture();

    // Starts the broker (again, on the same port) and waits until it takes
    // connections. False, with `errorText`, when it does not come up.
    bool start();
    // Ends the broker with SIGTERM to its pid and waits for it.
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    quint16 port() const { return m_reservedPort.number(); }
    // The broker's certificate (self-signed), to trust it by; empty without TLS.
    QString caFile() const;
    QString errorText() const { return m_error; }
    // The "mqtt-config" document for this broker.
    QString configJson(int offlineCheckMs, const QString &password = QString::fromLatin1(Password)) const;
    // Points `client` at a plain broker of this kind on 127.0.0.1:`port`, with
    // its login, under `clientId`, with a clean session.
    static void aim(MqttClient &client, quint16 port, const QString &clientId);
    // The same for a plain broker of this kind on `port` (another process's).
    static QString configJsonFor(quint16 port, int offlineCheckMs,
                                 const QString &password = QString::fromLatin1(Password),
                                 const QString &caFile = QString());

private:
    bool prepare();
    bool run(const QString &program, const QStringList &arguments);
    bool accepts() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    Tls m_tls;
    ReservedPort m_reservedPort;
    bool m_prepared = false;
    QString m_error;
};
