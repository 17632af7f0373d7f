#include "logprinter.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long the thread keeps gathering after a write before it sleeps: callers
// only wake a sleeping thread, so under a stream of records they never do.
constexpr auto PrintLinger = std::chrono::milliseconds(5);

void writeToStdout(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

struct Printer
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<QByteArray> queue;
    quint64 queued = 0;
    quint64 written = 0;
    quint64 dropped = 0;
    int flushWaiters = 0;
    bool idle = false;
    bool stopped = false;
    std::thread thread;

    Printer()
    {
        queue.reserve(1024);
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        std::vector<QByteArray> batch;
        batch.reserve(1024);
        std::unique_lock lock(mutex);
        for (;;) {
            if (queue.empty() && !stopped) {
                wake.wait_for(lock, PrintLinger, [this] { return stopped || flushWaiters > 0; });
                if (queue.empty() && !stopped) {
                    idle = true;
                    wake.wait(lock, [this] { return stopped || !queue.empty(); });
                    idle = false;
                }
            }
            if (queue.empty())
                break;
            batch.swap(queue);
            const quint64 lost = std::exchange(dropped, 0);
            lock.unlock();
            writeBatch(batch, lost);
            const size_t count = batch.size();
            batch.clear();
            lock.lock();
            written += count;
            done.notify_all();
        }
    }

    static void writeBatch(const std::vector<QByteArray> &batch, quint64 lost)
    {
        qsizetype total = 0;
        for (const QByteArray &line : batch)
            total += line.size();
        QByteArray all;
        all.reserve(total + 128);
        for (const QByteArray &line : batch)
            all += line;
        if (lost > 0)
            all += "[WARNING] logprinter.cpp 0 LogPrinter::print [LOGS] op=print status=dropped count="
                   + QByteArray::number(lost) + '\n';
        writeToStdout(all);
    }

    // At exit: what is queued is written, later lines go out directly.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

// Never destroyed: records written during the process's exit still find it.
Printer &printer()
{
    static Printer *instance = [] {
        auto *created = new Printer;
        std::atexit([] { printer().stop(); });
        return created;
    }();
    return *instance;
}

} // namespace

void LogPrinter::print(QByteArray line)
{
    Printer &p = printer();
    bool wake = false;
    {
        std::lock_guard lock(p.mutex);
        if (!p.stopped) {
            if (p.queue.size() >= size_t(MaxQueued)) {
                ++p.dropped;
                return;
            }
            p.queue.push_back(std::move(line));
            ++p.queued;
            wake = std::exchange(p.idle, false);
            line = QByteArray();
        }
    }
    if (wake)
        p.wake.notify_one();
    if (!line.isNull())
        writeToStdout(line);
}

void LogPrinter::printNow(const QByteArray &line)
{
    flush();
    writeToStdout(line);
}

void LogPrinter::flush()
{
    Printer &p = printer();
    std::unique_lock lock(p.mutex);
    if (p.stopped)
        return;
    const quint64 target = p.queued;
    ++p.flushWaiters;
    p.wake.notify_all();
    p.done.wait(lock, [&p, target] { return p.written >= target || p.stopped; });
    --p.flushWaiters;
}
