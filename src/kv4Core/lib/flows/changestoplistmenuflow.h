#pragma once

#include "appcore/iflow.h"

// "change_stop_list_menu_flow": toggles each named menu position on or off the
// stop list, all of them in one transaction (and one announcement of "menu"):
// a position that is not found refuses the whole request with nothing
// written, and a position named twice is toggled once.
class ChangeStoplistMenuFlow : public IFlow
{
public:
    ChangeStoplistMenuFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    void toggle(int menuId, qint64 now);
    void toggleAll();

    QList<int> menuIds;
    QString comment;
};
