#pragma once

#include "appcore/iflow.h"

#include <QJsonArray>

class Shift;

// "close_shift": closes the current general shift with one closing amount per
// legal entity, closes every personal shift still open under it, and makes
// the closed shift the current general shift (an open current personal shift
// is closed in the environment as well). The shifts, the amounts and their
// journal rows are written in one immediate transaction. A missing general
// shift is a failure. Success is [false]; a failure is [message, description].
class CloseGeneralShiftFlow : public IFlow
{
public:
    CloseGeneralShiftFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

private:
    // Refusals of the rule, of the user list and of the user's rights.
    void checkAllowed() const;
    // The open personal shifts of the general shift, then the general shift
    // itself, each stamped with the closing.
    QList<Shift> closedShifts(const QString &generalUuid, int total) const;
    void closeHeldPersonalShift();

    int userId = 0;
    qint64 closeDate = 0;
    QString comment;
    QJsonArray cashBalance;
};
