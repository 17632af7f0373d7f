#include "aftercommit.h"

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
    for (const std::function<void()> &step : *steps)
        step();
}

void AfterCommit::rolledBack()
{
    t_waiting.reset();
}
