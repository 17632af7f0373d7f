#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QTimer;

// One press, one move. An order whose move has started takes no other move
// while that one is under way, nor for `settleMs` after the board shows its
// outcome (the card's new status, or the card gone); a move that changes
// nothing on the board holds the order as long after it ends. So a bounced
// or doubled key, or a second touch on the card, is one press, and a
// deliberate second press a second later moves the order on. Every move of
// an order, by key or by touch, starts here.
class OrderMoveHold : public QObject
{
    Q_OBJECT
public:
    static constexpr int settleMs = 1000;

    // `board` lists the orders with their shown status (the order board's
    // uuid and status roles).
    explicit OrderMoveHold(const QAbstractItemModel *board, QObject *parent = nullptr);
    ~OrderMoveHold() override;

    // Starts the move of the order by `start` unless the order is held, and
    // holds the order until the move has settled; a held order is left
    // alone (a finished future). An exception of `start` is passed on.
    QFuture<void> move(const QString &uuid, const std::function<QFuture<void>()> &start);

    bool isHeld(const QString &uuid) const { return holds.contains(uuid); }

Q_SIGNALS:
    // The order's settling counts from now: it is released `settleMs` later
    // unless the board shows another outcome first.
    void settling(const QString &uuid);
    // The order takes a move again.
    void released(const QString &uuid);

private:
    struct Hold
    {
        // The status the board showed when the move started.
        QString shown;
        bool moving = true;
        bool outcomeShown = false;
        QTimer *settle = nullptr;
    };

    // The order's status on the board; `listed` false when it has no card.
    QString shownStatus(const QString &uuid, bool *listed) const;
    void boardChanged();
    void moveEnded(const QString &uuid);
    // Starts (or starts again) the order's settling time.
    void startSettling(const QString &uuid);
    void release(const QString &uuid);

    const QAbstractItemModel *board = nullptr;
    QHash<QString, Hold> holds;
};
