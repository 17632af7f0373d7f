#include "currentrows.h"

#include "entities/shift.h"
#include "logic/shiftlogic.h"

namespace CurrentRows {

Shift generalShift()
{
    return ShiftLogic(QString()).lastGeneral().result();
}

Shift personalShift(int userId)
{
    const Shift general = generalShift();
    if (general.uuidValue().isEmpty())
        return Shift();
    return ShiftLogic(general.uuidValue()).personalByUserId(userId).result();
}

} // namespace CurrentRows
