#pragma once

#include "appcore/iflow.h"

// "auth_pin_code": unlocks the terminal for the member of staff whose PIN is
// "code". The user found becomes the current user; when the environment holds
// no general shift the latest one (open or closed) is loaded, and the user's
// latest personal shift under it becomes the personal shift. Checks no right
// and opens no shift.
//
// The PIN is checked through the terminal's bound on guesses: while its
// wait runs, every code is refused unchecked.
//
// Answers [false] when a user was found, [true] when none was, and
// [message, description] when a shift query failed or the wait refused it. Does all its work on the
// calling thread, waiting for the shift queries.
class AuthPinCodeFlow : public IFlow
{
public:
    AuthPinCodeFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;

private:
    QString code;
};
