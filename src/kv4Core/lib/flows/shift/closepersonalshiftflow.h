#pragma once

#include "appcore/iflow.h"

class Shift;

// "close_personal_shift": closes a personal shift of the open general shift,
// by default the current one. Only a stored personal shift whose parent is
// the open general shift is closed; the row and its journal row are written
// in one immediate transaction. When it was the current personal shift, the
// environment then holds it closed. Success is the empty list; a failure is
// [message, description].
class ClosePersonalShiftFlow : public IFlow
{
public:
    ClosePersonalShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    // The stored shift to close, after the rule, the shift's kind and the user's rights.
    Shift checkedShift() const;

    QString shiftUuid;
    qint64 closeDate = 0;
};
