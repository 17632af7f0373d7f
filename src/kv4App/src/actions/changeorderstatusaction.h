#pragma once

#include "actions/iaction.h"

#include <QJsonObject>
#include <QString>

// Moves an order on from the status its card shows: to "packaged", then, where
// the terminal hands orders out, to "given"; the order moves only while it is
// still stored with the status the card showed, and not again until that
// move has settled (`OrderMoveHold`). With packing switched off, or for an
// order already given, it does nothing.
class ChangeOrderStatusAction : public IAction
{
    Q_OBJECT
public:
    ChangeOrderStatusAction(const QJsonObject &args, IAppCore *core, const AppEnv *env, const PageServices &services,
                            QObject *root);

    QFuture<void> run() override;

private:
    QString uuid;
    QString statusName;
};
