#pragma once

#include "shared/voidfuture.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>

class AppException;

// The common base of the per-table list models. Besides the list-model
// interface every model offers two asynchronous slots, so that the environment
// can reload a model by table name and the retention service can purge each
// model, without knowing the concrete class:
//  - update(uuid) reloads the whole content (the uuid is accepted, not used);
//  - removeOldEntity(day) deletes the rows of the model's table that are no
//    longer needed (`day` is an age in days for the models that purge by age).
// A failure inside either is logged by the model and does not fail the future;
// the model keeps its previous content. Content changes reach views as a model
// reset on the model's thread.
class EntityModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit EntityModel(QObject *parent = nullptr);
    ~EntityModel() override;

    // removeOldEntity whose failure, logged as ever, is also carried by the
    // returned future: for the retention service, which reports a failed purge
    // instead of counting it done.
    VoidFuture removeOldEntityReported(int day);

public Q_SLOTS:
    virtual VoidFuture update(QString uuid = QString()) = 0;
    virtual VoidFuture removeOldEntity(int day = 0) = 0;

protected:
    // True while removeOldEntityReported runs on the calling thread: a purge
    // built now passes its failure on.
    static bool reportsPurgeFailure();
    // Passes a failure on after logging it when the purge is reported,
    // absorbs it otherwise.
    VoidFuture purgeOutcome(VoidFuture work, const char *function);
    // False (with a warning) for a day count below 1: no retention period,
    // since day 0 would take every row stamped before the current second.
    bool acceptsAge(int day, const char *function) const;
    // Logs an AppException that `work` fails with (see logFailure) and lets the
    // returned future finish normally.
    VoidFuture absorbFailure(VoidFuture work, const char *function, const char *op);
    // Runs a purge statement with its values bound; the list is not reloaded.
    // A failure is logged with op=remove and absorbed.
    VoidFuture purge(const QString &sql, const char *function, const QVariantList &binds = {});
    // Deletes the rows of `table` whose `column` (epoch seconds, or their
    // decimal text) lies more than `day` days back; rows whose column is NULL
    // stay. A day count below 1 is no retention period (0 would take every
    // row stamped before the current second): it is refused with a warning
    // and nothing runs. Both names come from the model's own code.
    VoidFuture purgeOlderThan(const char *table, const char *column, int day, const char *function);

    // One level-3 record "[MODEL][<TAG>] op=<op> status=error msg="<text>" desc="<description>"",
    // the tag being the class name without "Model", in capitals.
    void logFailure(const char *function, const char *op, const AppException &e) const;
    // The same with the tag taken beforehand: for a handler that may run
    // after the model is gone, and so never touches it.
    static void logFailureTagged(const QByteArray &tag, const char *function, const char *op, const AppException &e);
    // A future that fails as `work` does after logging an AppException with
    // `op`, without touching the model.
    VoidFuture failLogged(VoidFuture work, const char *function, const char *op) const;
    // The class name without "Model", in capitals.
    QByteArray tag() const;
};
