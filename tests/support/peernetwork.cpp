/*
 * Runs terminal programs as child processes and talks to them in lines: commands go to a child's
 * standard input, and answers come back from its standard output through one buffer per terminal.
 * Starting launches the child, then takes its id and port from the first line it writes. Waiting
 * for a line turns the calling thread's event loop, which is also how QProcess learns of output
 * and exits. Ended terminals stay in the list until the destructor, which tells the running ones
 * to quit.
 */
#include "peernetwork.h"

#include "childstacks.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {
QString program()
{
    return QStringLiteral(KV_BINARY_DIR "/tests/kvPeerTerminal");
}
} // namespace

PeerNetwork::PeerNetwork(quint16 officePort) : m_officePort(officePort) {}

PeerNetwork::~PeerNetwork()
{
    // Every terminal is told at once and they end side by side: one after
    // the other, their quits added up to seconds a case on a busy machine.
    QList<Terminal *> quitting;
    for (const std::shared_ptr<Terminal> &terminal : std::as_const(m_terminals)) {
        if (terminal->isRunning()) {
            terminal->m_process->write("quit\n");
            quitting << terminal.get();
        }
    }
    // One deadline covers them all: if the first terminal takes 3000 of the 20000 ms to end, the
    // second has about 17000 left.
    const QDeadlineTimer deadline(QuitMs);
    for (const std::shared_ptr<Terminal> &terminal : std::as_const(m_terminals)) {
        if (quitting.contains(terminal.get())) {
            ChildStacks::endedOrDumped(*terminal->m_process, int(qMax<qint64>(deadline.remainingTime(), 0)),
                                       QStringLiteral("terminal ") + terminal->id);
        } else if (!terminal->m_killed && terminal->m_process->exitStatus() == QProcess::CrashExit) {
            // A terminal that died by itself is the likeliest cause of a failure.
            qWarning().noquote() << "terminal" << terminal->id << "crashed before the end of the test";
        }
    }
}

PeerNetwork::Terminal &PeerNetwork::start(const QString &uuid, int userId, const QStringList &extraArgs)
{
    // The list is a temporary, but the terminal it points to is owned by `m_terminals`, so the
    // reference stays valid until the network is destroyed.
    return *startTogether({{uuid, userId, extraArgs}}).first();
}

QList<PeerNetwork::Terminal *> PeerNetwork::startTogether(const QList<Start> &starts)
{
    QList<Terminal *> started;
    for (const Start &start : starts)
        started << &launch(start);
    // Each signs in and takes its first exchange while the others do: a
    // terminal's start takes seconds on a busy machine.
    for (Terminal *terminal : std::as_const(started))
        ready(*terminal);
    return started;
}

PeerNetwork::Terminal &PeerNetwork::launch(const Start &start)
{
    const QString folder = m_dir.filePath(start.uuid);
    QDir().mkpath(folder);
    auto terminal = std::make_shared<Terminal>();
    terminal->id = start.uuid;
    terminal->m_process = std::make_unique<QProcess>();
    QProcess &process = *terminal->m_process;
    // Standard output carries the answers; the log records go to standard error.
    m_logs.capture(process, start.uuid, false);
    QStringList args{QStringLiteral("--dir"), folder, QStringLiteral("--uuid"), start.uuid,
                     QStringLiteral("--user-id"), QString::number(start.userId),
                     QStringLiteral("--discovery-port"), QString::number(m_discovery.number()),
                     QStringLiteral("--office-port"), QString::number(m_officePort)};
    process.start(program(), args + start.extraArgs);
    terminal->pid = process.processId();
    // Held through a pointer, so references and pointers given out earlier survive the list
    // growing.
    m_terminals << terminal;
    return *terminal;
}

void PeerNetwork::ready(Terminal &terminal)
{
    // A timeout or an early exit gives an empty line, which fails the check below; `value()`
    // returns an empty string for a missing word, so a short line is never read out of range.
    const QStringList ready = terminal.readLine(60000).split(QLatin1Char(' '));
    if (ready.value(0) != QLatin1String("ready"))
        QTest::qFail(qPrintable(QStringLiteral("terminal %1 did not start: %2").arg(terminal.id, ready.join(' '))),
                     __FILE__, __LINE__);
    terminal.id = ready.value(1);
    terminal.port = quint16(ready.value(2).toUInt());
}

QList<PeerNetwork::Terminal *> PeerNetwork::terminals() const
{
    QList<Terminal *> all;
    for (const std::shared_ptr<Terminal> &terminal : m_terminals)
        all << terminal.get();
    return all;
}

bool PeerNetwork::waitUntil(const std::function<bool()> &done, int ms)
{
    // The leading `::` picks the free function; without it the member would call itself.
    return ::waitUntil(done, ms, 20);
}

QString PeerNetwork::Terminal::command(const QString &line, int timeoutMs)
{
    // Returns before reading, so a terminal that has ended yields "" even if earlier answers are
    // still buffered; `answer` can still fetch those.
    if (!isRunning())
        return QString();
    send(line);
    return readLine(timeoutMs);
}

void PeerNetwork::Terminal::send(const QString &line)
{
    if (isRunning())
        m_process->write((line + QLatin1Char('\n')).toUtf8());
}

void PeerNetwork::Terminal::kill()
{
    // Also guards the signal: id 0 would address the whole process group, and the id of an ended
    // process may belong to another one by now.
    if (!isRunning())
        return;
    // Set before the signal, because QProcess reports a SIGKILL as CrashExit and the destructor
    // would otherwise log this terminal as crashed.
    m_killed = true;
    ::kill(pid_t(pid), SIGKILL);
    // QProcess notices the end only while events are processed, so `isRunning` would stay true
    // without this wait.
    PeerNetwork::waitUntil([this] { return !isRunning(); }, 5000);
}

void PeerNetwork::Terminal::freeze()
{
    // A stopped process still counts as running, so the destructor sends it "quit" too and waits
    // for it.
    if (isRunning())
        ::kill(pid_t(pid), SIGSTOP);
}

bool PeerNetwork::Terminal::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString PeerNetwork::Terminal::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    m_buffer += m_process->readAllStandardOutput();
    // Output is read again after every turn, so a line written just before the terminal ended is
    // still returned.
    while (!m_buffer.contains('\n') && isRunning() && !deadline.hasExpired()) {
        // The emulator answering the terminals runs on this thread's event
        // loop: it turns until the terminal writes, ends or the time is up.
        QEventLoop loop;
        QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 0), &loop, &QEventLoop::quit);
        loop.exec();
        // Destroys objects whose `deleteLater` is still pending, rather than leaving them to a
        // later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_buffer += m_process->readAllStandardOutput();
    }
    // Takes just the first line. With "a\nb\n" buffered, this call returns "a" and the next "b"
    // without waiting; text with no newline yet stays buffered for the next call.
    const qsizetype end = m_buffer.indexOf('\n');
    if (end < 0)
        return QString();
    const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
    m_buffer.remove(0, end + 1);
    return line;
}
