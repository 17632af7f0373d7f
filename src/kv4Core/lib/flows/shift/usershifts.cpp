#include "usershifts.h"

#include "appcore/appenv.h"
#include "entities/shift.h"
#include "logic/logicservice.h"
#include "logic/shiftlogic.h"

void restoreUserShifts(AppEnv *env, const LogicService &logic, int userId)
{
    Shift general = env->generalShift.get();
    if (general.uuidValue().isEmpty()) {
        const Shift last = logic.shiftLogicOrCurrent(QString()).lastGeneral().result();
        if (!last.uuidValue().isEmpty()) {
            env->generalShift.set(last);
            general = last;
        }
    }
    const Shift personal = logic.shiftLogicOrCurrent(general.uuidValue()).personalByUserId(userId).result();
    env->personalShift.set(personal.uuidValue().isEmpty() ? Shift() : personal);
}
