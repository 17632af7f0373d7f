#pragma once

#include "appcore/iflow.h"

#include <optional>

class Shift;

// "open_personal_shift": opens a staff member's personal shift inside the
// general shift and makes it the current personal shift. The row and its
// journal row are written in one immediate transaction; a user whose personal
// shift in that general shift is already open is refused. Success is [false];
// a failure is [message, description].
class OpenPersonalShiftFlow : public IFlow
{
public:
    OpenPersonalShiftFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void checkAllowed() const;
    Shift newShift(int number) const;

    int userId = 0;
    QString parentUuid;
    QString shiftUuid;
    qint64 openDate = 0;
    std::optional<int> number;
};
