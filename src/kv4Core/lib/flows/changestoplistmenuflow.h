#pragma once

#include "appcore/iflow.h"

// "change_stop_list_menu_flow": toggles each named menu position on or off the
// stop list, one committed transaction (and one announcement of "menu") per
// position, in the given order. A failure keeps the positions committed
// before it and leaves the rest untouched.
class ChangeStoplistMenuFlow : public IFlow
{
public:
    ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

private:
    void toggle(int menuId, qint64 now);

    QList<int> menuIds;
    QString comment;
};
