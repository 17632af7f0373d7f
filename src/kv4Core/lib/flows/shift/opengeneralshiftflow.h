#pragma once

#include "appcore/iflow.h"
#include "flows/shift/shiftflowsupport.h"

#include <QJsonArray>

class Shift;
class User;

// "open_shift": opens the general shift of the sales point on behalf of a
// staff member, with one opening amount per legal entity, and makes it the
// current general shift (the current personal shift is cleared). The shift,
// its amounts and their journal rows are written in one immediate transaction,
// which also keeps two overlapping runs from both storing an open shift.
// Success is [false]; a failure is [message, description].
class OpenGeneralShiftFlow : public IFlow
{
public:
    OpenGeneralShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // Refusals of the rule, of the stored shifts and of the user's rights.
    User checkedUser() const;
    Shift newShift(const User &user, int number, int total) const;

    int userId = 0;
    QString shiftUuid;
    qint64 openDate = 0;
    std::optional<int> number;
    QString comment;
    QJsonArray cashBalance;
    ShiftFlowSupport::CashAmounts amounts; // read before the transaction opens
};
