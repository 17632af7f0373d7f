#pragma once

#include "childlogs.h"
#include "reservedport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

// Terminal cores of one sales point, each a program of its own
// (tests/peerterminal) over its own data folder, signed in with the
// back-office emulator on `officePort` and running the peer synchronisation on
// 127.0.0.1 with a discovery port of their own. Every terminal is stopped, by
// its process id, when the network goes; their logs are kept when the test failed.
class PeerNetwork
{
public:
    class Terminal
    {
    public:
        // One command line; its one-line answer ("" when none came within `timeoutMs`).
        QString command(const QString &line, int timeoutMs = 20000);
        // A command line whose answer is read later with `answer`, so that
        // several terminals work at once; answers come in the order sent.
        void send(const QString &line);
        QString answer(int timeoutMs = 20000) { return readLine(timeoutMs); }
        // SIGKILL: the terminal ends at once, wherever it is.
        void kill();
        // SIGSTOP: the terminal stops wherever it is; its links stay open and
        // nothing it was asked is answered.
        void freeze();
        bool isRunning() const;

        QString id;
        quint16 port = 0;
        qint64 pid = 0;

    private:
        friend class PeerNetwork;
        QString readLine(int timeoutMs);

        std::unique_ptr<QProcess> m_process;
        QByteArray m_buffer;
        bool m_killed = false;
    };

    // How long the terminals have, together, to end once told to quit; a
    // quit takes about a second on a busy machine, and one still running
    // after that is dumped (ChildStacks) and killed.
    static constexpr int QuitMs = 20000;

    explicit PeerNetwork(quint16 officePort);
    ~PeerNetwork();

    // One terminal to start: its id, terminal user id and further arguments.
    struct Start
    {
        QString uuid;
        int userId = 0;
        QStringList extraArgs;
    };

    // Starts terminal `uuid` with the terminal user id `userId` and waits until it is ready.
    Terminal &start(const QString &uuid, int userId, const QStringList &extraArgs = {});
    // Starts the terminals side by side and waits until each is ready; in the order given.
    QList<Terminal *> startTogether(const QList<Start> &starts);
    QList<Terminal *> terminals() const;
    quint16 discoveryPort() const { return m_discovery.number(); }

    // Turns the event loop until `done` holds or `ms` have passed.
    static bool waitUntil(const std::function<bool()> &done, int ms = 5000);

private:
    // Starts the terminal's program; `ready` waits for its first line.
    Terminal &launch(const Start &start);
    static void ready(Terminal &terminal);

    quint16 m_officePort;
    ReservedPort m_discovery;
    QTemporaryDir m_dir;
    ChildLogs m_logs;
    QList<std::shared_ptr<Terminal>> m_terminals;
};
