#pragma once

#include "appcore/iflow.h"

class User;

// "init_user_flow": makes a member of staff the current user and restores the
// shifts that go with them. With a "code" the user is the one with that PIN,
// and is bound to the terminal in the stored waiter configuration; without
// one, the user bound in the environment's waiter configuration.
//
// The code is checked through the terminal's bound on PIN guesses.
// Answers [false], [true] for a code of nobody, or [message, description]
// when a step failed or the bound's wait refused the code. The body runs on the global pool, after the user list
// has been reloaded.
class InitUserFlow : public IFlow
{
public:
    InitUserFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    QList<QJSValue> body();
    // Writes the user's id into the stored "waiter-config", in its full form.
    static void bindToTerminal(const User &user);

    QString code;
};
