/*
 * Runs a real mosquitto process out of a temporary folder that holds its password file,
 * configuration and, with TLS, its key and certificate. `start` has `prepare` write these once,
 * launches the broker and polls `accepts` until a TCP connection goes through. `stop` ends the
 * process but leaves the folder, so a later `start` finds the same port, logins and saved
 * sessions. A failed step leaves its reason in `m_error`. The static `aim` and `configJsonFor`
 * need only a port, so they also serve a broker that another process runs.
 */
#include "mosquittofixture.h"

#include "services/syncdb/mqtt/mqttclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

MosquittoFixture::MosquittoFixture(Tls tls) : m_tls(tls)
{
    // Errors and log lines arrive in one stream, so the `readAll` in `start` can quote whatever
    // the broker printed.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoFixture::~MosquittoFixture()
{
    // Runs while the members still exist: the broker has ended before the folder with its
    // persistence data is removed.
    stop();
}

QString MosquittoFixture::caFile() const
{
    // Only a path: the certificate is there once `prepare` has run.
    return m_tls == Tls::On ? m_dir.filePath(QStringLiteral("cert.pem")) : QString();
}

void MosquittoFixture::aim(MqttClient &client, quint16 port, const QString &clientId)
{
    client.setHostname(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    client.setUsername(QString::fromLatin1(Login));
    client.setPassword(QString::fromLatin1(Password));
    client.setClientId(clientId);
    client.setCleanSession(true);
}

QString MosquittoFixture::configJson(int offlineCheckMs, const QString &password) const
{
    return configJsonFor(port(), offlineCheckMs, password, caFile());
}

QString MosquittoFixture::configJsonFor(quint16 port, int offlineCheckMs, const QString &password,
                                        const QString &caFile)
{
    QJsonObject config{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), port},
        {QStringLiteral("login"), QString::fromLatin1(Login)},
        {QStringLiteral("password"), password},
        {QStringLiteral("offline_check_timeout"), offlineCheckMs},
    };
    // An empty path means a plain broker, and then both keys are left out.
    if (!caFile.isEmpty()) {
        config.insert(QStringLiteral("tls"), true);
        config.insert(QStringLiteral("ca_file"), caFile);
    }
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

bool MosquittoFixture::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait also fails when the program cannot be started; the output is then empty and
    // `m_error` holds little more than the program's name. The exit code means something only
    // after a normal exit, hence the order of the tests.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool MosquittoFixture::prepare()
{
    // A restart reuses the password file and certificate, so a client that trusts the first
    // certificate can connect again.
    if (m_prepared)
        return true;
    if (!m_dir.isValid() || port() == 0) {
        m_error = QStringLiteral("no folder or port for the broker");
        return false;
    }
    const QString passwords = m_dir.filePath(QStringLiteral("passwd"));
    // `-b` takes the password from the arguments instead of prompting, `-c` creates the file.
    if (!run(QStringLiteral("mosquitto_passwd"),
             {QStringLiteral("-b"), QStringLiteral("-c"), passwords, QString::fromLatin1(Login),
              QString::fromLatin1(Password)}))
        return false;
    // Persistence inside the temporary folder carries sessions over a restart; logging to stdout
    // brings the log into `m_process`.
    QString config = QStringLiteral("listener %1 127.0.0.1\n"
                                    "allow_anonymous false\n"
                                    "password_file %2\n"
                                    "persistence true\n"
                                    "persistence_location %3/\n"
                                    "log_dest stdout\n")
                         .arg(port())
                         .arg(passwords, m_dir.path());
    // As root the broker would otherwise move to a user that cannot read this folder.
    if (::geteuid() == 0)
        config += QStringLiteral("user root\n");
    if (m_tls == Tls::On) {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        // `-nodes` leaves the key without a passphrase, which nobody could type here. Clients
        // connect by address, so the certificate has to name the IP in its subjectAltName.
        if (!run(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                  QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), caFile(),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                  QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")}))
            return false;
        config += QStringLiteral("certfile %1\nkeyfile %2\n").arg(caFile(), key);
    }
    QFile file(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("broker configuration not written");
        return false;
    }
    // Set last: after a failure halfway, the next `start` prepares everything again.
    m_prepared = true;
    return true;
}

bool MosquittoFixture::accepts() const
{
    // Tests the TCP connection alone, without TLS or MQTT, so one check serves both kinds of
    // broker.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    return socket.waitForConnected(200);
}

bool MosquittoFixture::start()
{
    if (isRunning())
        return true;
    if (!prepare())
        return false;
    m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("mosquitto did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // A started process does not listen at once, so connections are tried for up to 10 s. A broker
    // that has exited, say over a bad configuration, ends the wait early.
    while (clock.elapsed() < 10000) {
        if (accepts())
            return true;
        if (m_process.state() != QProcess::Running)
            break;
        QThread::msleep(20);
    }
    m_error = QStringLiteral("mosquitto takes no connections: ") + QString::fromLocal8Bit(m_process.readAll());
    stop();
    return false;
}

void MosquittoFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // On SIGTERM mosquitto saves its sessions before it exits; the kill after 10 s gives it no
    // chance to.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
