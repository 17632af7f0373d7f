#pragma once

#include "appcore/iflow.h"

// "change_favorite_menu_flow": toggles the favourite mark of one menu position.
class ChangeFavoriteMenuFlow : public IFlow
{
public:
    ChangeFavoriteMenuFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    int menuId = 0;
};
