#include "flowturn.h"

#include "flows/flowfailure.h"
#include "shared/writeorder/writeorder.h"

#include <QDeadlineTimer>

RecordTurn FlowTurn::take(const QString &key, const char *context, const char *title, const char *busy)
{
    RecordTurn turn;
    WriteOrder::awayFromTurn([&turn, &key] {
        // In short waits: a quit ends the wait.
        constexpr int SliceMs = 50;
        const QDeadlineTimer limit(WaitMs);
        do {
            turn = RecordTurn::take(key, SliceMs);
        } while (!turn.held() && !limit.hasExpired() && !WriteOrder::stopping());
    });
    if (!turn.held())
        refuseTranslated(context, title, busy);
    return turn;
}
