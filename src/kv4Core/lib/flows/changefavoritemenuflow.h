#pragma once

#include "appcore/iflow.h"

// "change_favorite_menu_flow": toggles the favourite mark of one menu position.
class ChangeFavoriteMenuFlow : public IFlow
{
public:
    ChangeFavoriteMenuFlow(AppEnv *env, const AppServices &services, QJsonObject params);

    QFuture<QList<QJSValue>> run() override;

private:
    int menuId = 0;
};
