#include "aftercommit.h"

#include "shared/logmessage.h"

#include <QList>

#include <optional>
#include <utility>

namespace {

// The steps waiting for the transaction open on this thread; none when no transaction is open.
thread_local std::optional<QList<std::function<void()>>> t_waiting;

} // namespace

void AfterCommit::run(std::function<void()> step)
{
    if (t_waiting)
        t_waiting->append(std::move(step));
    else
        step();
}

void AfterCommit::opened()
{
    t_waiting.emplace();
}

void AfterCommit::committed()
{
    const std::optional<QList<std::function<void()>>> steps = std::exchange(t_waiting, std::nullopt);
    if (!steps)
        return;
    // A step that throws is logged; the steps after it still run.
    for (const std::function<void()> &step : *steps)
        runStored(step);
}

void AfterCommit::runStored(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        KV_LOG(LogCritical, "AfterCommit::runStored", "[DB] op=afterCommit status=error msg=" << e.what());
    } catch (...) {
        KV_LOG(LogCritical, "AfterCommit::runStored", "[DB] op=afterCommit status=error msg=unknown");
    }
}

void AfterCommit::rolledBack()
{
    t_waiting.reset();
}
