#pragma once

#include "appcore/iflow.h"
#include "flows/transactionalrun.h"

#include <QSet>

class Keg;
class KegAction;

// A keg's data as the create and edit flows take it from their parameters, each
// value read strictly before the transaction opens ("Неверные данные").
struct KegInput
{
    int menuId = 0;
    double quantity = 0; // read when the flow runs (`IEditKegFlow::volume`)
    QString tapId;
    qint64 producedAt = 0;
    qint64 expiredAt = 0;
    int rottedDays = 0;
    QString markcode;
    QString rrStatus;
    QString rrDescription;

    static KegInput read(const FlowRequest &request);
    // The keys `read` reads.
    static FlowKeys keys();
};

// The base of the six keg flows. Each flow runs its steps in one immediate
// transaction on a pool thread (`runKegFlow`): the keg right is checked first,
// the steps write kegs and keg actions with their journal rows, the commit is
// checked and only then are the flow's tables announced. A refusal or a failed
// statement rolls everything back and becomes [message, description].
class IEditKegFlow : public IFlow
{
public:
    IEditKegFlow(AppEnv *env, const AppServices &services, FlowRequest request, QString name);

    // The keg, deleted or not; throws "Не удалось найти кегу" when there is none.
    Keg findKeg(const QString &kegUuid) const;
    // Throws "Объем кеги должен быть больше нуля" unless quantity holds at
    // least one whole millilitre (NaN refused).
    static void validateVolume(double quantity);
    // A volume in litres under `key`, taken to the millilitre: a finite JSON
    // number the volume fields hold exactly ("Неверные данные" otherwise, from
    // the strict quantity reader) of at least one millilitre (`tooSmall` otherwise).
    static double litres(const FlowRequest &request, const char *key, const QString &tooSmall);
    // The keg volume under "quantity", refused as `validateVolume` refuses.
    static double volume(const FlowRequest &request);
    // opened_at, expired_at (end of its local day) and rotted_at, each marked.
    static void applyExpiry(Keg &keg, qint64 openedAt, qint64 expiredAt, int rottedDays);
    // The last whole second of the local calendar day holding `seconds`; 0 stays 0.
    static qint64 endOfDaySecs(qint64 seconds);
    // openedAt + rottedDays days when both are set (rottedDays > 0), else 0.
    static qint64 rottedAt(qint64 openedAt, int rottedDays);

protected:
    KegAction makeKegAction(const Keg &keg, const QString &type, const QString &tapId, double quantity,
                            qint64 time) const;
    void saveKeg(const Keg &keg);
    void saveKegAction(const KegAction &action);
    // Throws "К крану уже подключена кега" when a live keg other than
    // `kegUuid` already hangs on the tap.
    void refuseBusyTap(const QString &tapId, const QString &kegUuid = QString()) const;

    // The run frame: `read` (the flow's typed parameters) before the
    // transaction opens, `steps` inside it, `tables` announced after the
    // commit, `logFailure` called with a caught failure.
    template <typename Read, typename Steps, typename LogFailure>
    QFuture<QList<QJSValue>> runKegFlow(QSet<QString> tables, Read read, Steps steps, LogFailure logFailure)
    {
        return runInTransaction(
            journal(), std::move(read),
            [this, tables = std::move(tables), steps = std::move(steps)](FlowTransaction &transaction) mutable {
                requireKegRight();
                steps();
                transaction.commit();
                postTablesChanged(env, tables);
            },
            std::move(logFailure));
    }
    template <typename Steps, typename LogFailure>
    QFuture<QList<QJSValue>> runKegFlow(QSet<QString> tables, Steps steps, LogFailure logFailure)
    {
        return runKegFlow(std::move(tables), [] {}, std::move(steps), std::move(logFailure));
    }

private:
    SyncModel &journal() const;
    void requireKegRight() const;
};
