#pragma once

#include "actions/iaction.h"

#include <QJsonObject>

// What a name without a registered action yields: its run always fails.
class UnknownAction : public IAction
{
    Q_OBJECT
public:
    UnknownAction(const QJsonObject &args, IAppCore *core, const AppEnv *env, const PageServices &services,
                  QObject *root);

    QFuture<void> run() override;
};
