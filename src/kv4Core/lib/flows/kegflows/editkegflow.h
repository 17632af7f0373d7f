#pragma once

#include "flows/kegflows/ieditkegflow.h"

class Keg;

// "edit_keg_flow": overwrites the data of a keg. A change of tap is journalled
// as keg actions ("detach" from the old tap, "attach" to the new, free one);
// the volume never drops below what was already used; dates whose keys are
// absent keep their stored values.
class EditKegFlow : public IEditKegFlow
{
public:
    EditKegFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void steps();
    void moveTap(Keg &keg, qint64 now);
    void applyDates(Keg &keg) const;

    QString kegUuid;
    KegInput input;
    qint64 openedAt = 0;
    bool hasOpenedAt = false;
    bool hasExpiredAt = false;
    bool hasRottedDays = false;
    bool hasMarkcode = false;
};
