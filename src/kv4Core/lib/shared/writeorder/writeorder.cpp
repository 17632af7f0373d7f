#include "writeorder.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace {

thread_local bool t_orderThread = false;

} // namespace

struct WriteOrder::Private
{
    // One thread, kept for good: its connection stays open between works. A
    // pool runs what it was given in the order it was given (one priority).
    QThreadPool runner;
    // Raised by `clear`: a work queued before it is dropped, not run.
    std::atomic<quint64> clearedBelow{0};
    std::atomic<quint64> next{0};
};

WriteOrder::WriteOrder() : d(new Private)
{
    d->runner.setMaxThreadCount(1);
    d->runner.setExpiryTimeout(-1);
    d->runner.setObjectName(QStringLiteral("write-order"));
}

WriteOrder::~WriteOrder()
{
    // At process exit: what is queued is dropped, the running work ends first.
    clear(-1);
    delete d;
}

WriteOrder &WriteOrder::instance()
{
    static WriteOrder order;
    return order;
}

void WriteOrder::enqueue(std::function<void()> run, std::function<void()> drop)
{
    // The place and the queue's position are taken together, so two submitting
    // threads cannot swap them.
    static QMutex placing;
    QMutexLocker lock(&placing);
    const quint64 place = d->next++;
    d->runner.start([this, place, run = std::move(run), drop = std::move(drop)] {
        if (place < d->clearedBelow.load()) {
            drop();
            return;
        }
        t_orderThread = true;
        run();
    });
}

bool WriteOrder::clear(int ms)
{
    d->clearedBelow.store(d->next.load());
    return waitForDone(ms);
}

bool WriteOrder::waitForDone(int ms)
{
    return d->runner.waitForDone(ms);
}

bool WriteOrder::onOrderThread()
{
    return t_orderThread;
}
