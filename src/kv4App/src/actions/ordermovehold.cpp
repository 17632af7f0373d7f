/*
 * Keeps one hold per order, keyed by uuid, from the start of its move until a timer releases it.
 * The timer is fed by the end of the move's future and by the first board change that shows
 * another status or no card. While the move runs, such a change is only noted; afterwards either
 * event starts or restarts the timer. The table has no lock, so calls and board signals belong on
 * this object's thread.
 */
#include "ordermovehold.h"

#include "pages/orderspage/models/sqlordersviewmodel.h"
#include "shared/logmessage.h"

#include <QAbstractItemModel>
#include <QFutureWatcher>
#include <QTimer>

OrderMoveHold::OrderMoveHold(const QAbstractItemModel *board, QObject *parent)
    : QObject(parent), board(board)
{
    // Whatever the board shows anew may be the outcome of a held move.
    connect(board, &QAbstractItemModel::dataChanged, this, &OrderMoveHold::boardChanged);
    connect(board, &QAbstractItemModel::modelReset, this, &OrderMoveHold::boardChanged);
    connect(board, &QAbstractItemModel::rowsRemoved, this, &OrderMoveHold::boardChanged);
    connect(board, &QAbstractItemModel::rowsInserted, this, &OrderMoveHold::boardChanged);
    connect(board, &QAbstractItemModel::rowsMoved, this, &OrderMoveHold::boardChanged);
    connect(board, &QAbstractItemModel::layoutChanged, this, &OrderMoveHold::boardChanged);
}

OrderMoveHold::~OrderMoveHold() = default;

QFuture<void> OrderMoveHold::move(const QString &uuid, const std::function<QFuture<void>()> &start)
{
    if (holds.contains(uuid)) {
        KV_LOG(LogInfo, "OrderMoveHold::move", "[ACTION][ORDER_MOVE] status=held uuid=" << uuid);
        return QtFuture::makeReadyFuture();
    }
    bool listed = false;
    Hold hold;
    hold.shown = shownStatus(uuid, &listed);
    hold.settle = new QTimer(this);
    hold.settle->setSingleShot(true);
    // Never shorter than a second: a coarse timer may fire early.
    hold.settle->setTimerType(Qt::PreciseTimer);
    hold.settle->setInterval(settleMs);
    connect(hold.settle, &QTimer::timeout, this, [this, uuid] { release(uuid); });
    // Inserted before start() runs, so a board change or a repeated call made from inside it
    // already finds the hold.
    holds.insert(uuid, hold);

    QFuture<void> moving;
    try {
        moving = start();
    } catch (...) {
        // A start that throws still holds the order for the settling time; the timer then removes
        // the entry.
        moveEnded(uuid);
        throw;
    }
    if (moving.isFinished()) {
        moveEnded(uuid);
        return moving;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, uuid, watcher] {
        watcher->deleteLater();
        moveEnded(uuid);
    });
    watcher->setFuture(moving);
    return moving;
}

QString OrderMoveHold::shownStatus(const QString &uuid, bool *listed) const
{
    for (int row = 0; row < board->rowCount(); ++row) {
        const QModelIndex index = board->index(row, 0);
        if (board->data(index, SqlOrdersViewModel::UuidRole).toString() == uuid) {
            *listed = true;
            return board->data(index, SqlOrdersViewModel::StatusNameRole).toString();
        }
    }
    *listed = false;
    return QString();
}

// A held order whose card now shows another status, or has gone, has its
// outcome on the board: the settling counts from now.
void OrderMoveHold::boardChanged()
{
    // Keys are gathered first because startSettling emits a signal, and a slot that changed the
    // table would upset this iteration.
    QStringList settled;
    for (auto hold = holds.begin(); hold != holds.end(); ++hold) {
        if (hold->outcomeShown)
            continue;
        bool listed = false;
        const QString status = shownStatus(hold.key(), &listed);
        if (listed && status == hold->shown)
            continue;
        // Noted once per hold, so later changes of the card cannot prolong it. If the move is
        // still running, moveEnded starts the timer.
        hold->outcomeShown = true;
        if (!hold->moving)
            settled << hold.key();
    }
    for (const QString &uuid : std::as_const(settled))
        startSettling(uuid);
}

void OrderMoveHold::moveEnded(const QString &uuid)
{
    const auto hold = holds.find(uuid);
    if (hold == holds.end())
        return;
    hold->moving = false;
    // With no board change the order is free 1000 ms from here; if its card changes 400 ms from
    // here, the timer restarts and release comes at 1400 ms.
    startSettling(uuid);
}

void OrderMoveHold::startSettling(const QString &uuid)
{
    // Told before the timer starts: whoever measures the hold from here measures no less than it lasts.
    Q_EMIT settling(uuid);
    const auto hold = holds.constFind(uuid);
    if (hold != holds.cend())
        hold->settle->start();
}

void OrderMoveHold::release(const QString &uuid)
{
    const auto hold = holds.find(uuid);
    if (hold == holds.end())
        return;
    // Deleted later because this runs inside the timer's own timeout signal.
    hold->settle->deleteLater();
    holds.erase(hold);
    Q_EMIT released(uuid);
}
