#pragma once

#include "appcore/iflow.h"

// "remove_db": returns the terminal to a fresh installation without a restart.
// Every service stops, the environment forgets the shifts, the order, the
// domain and the signed-in user (and signals `logOut`), the logs database and
// the point database lose every table, the back office is told to stop
// synchronising the terminal (not awaited), the logs tables are created again
// and the database, configuration and access services start again on the
// fresh schema.
//
// A signed-in user needs the right "remove_db" named with 'a' in their rights
// string (a string too short to name it refuses); before anyone signs in (the
// service menu) the reset is open. Answers [false], or [message, description]
// when it was refused or a step failed. Works on the calling thread.
class RemoveDbFlow : public IFlow
{
public:
    RemoveDbFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;
    bool startsOnMainThread() const override { return true; }

private:
    bool allowed() const;
    void reset();

    AppServices services;
};
