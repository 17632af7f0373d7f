#pragma once

#include "appcore/iflow.h"

class IPointService;

// "auth_domain": the terminal's login to the back office under a tenant domain.
// Without a stored domain it sends the registration request; a terminal the
// back office already knows (code 1003), or a stored domain, asks for the
// token. A login (also an offline one) stores the domain in `config` and locks
// the domain, host and terminal id for the rest of the process.
//
// Answers [false] on a login; otherwise a list whose first element is the text
// to show under the domain field (the notices about the registration request
// included).
// Runs on the main thread and returns at once.
class AuthDomainFlow : public IFlow
{
public:
    AuthDomainFlow(AppEnv *env, const AppServices &services, FlowRequest request);
    // The keys of its request, each with its kind.
    static FlowKeys requestKeys();

    QFuture<QList<QJSValue>> run() override;
    bool startsOnMainThread() const override { return true; }

    // The tenant name in a typed domain: the first label of an address, lower-cased.
    static QString normalisedDomain(const QString &typed);
    // The answer once the registration request has gone: a notice, not a
    // failure (the terminal signs in once the back office accepts it).
    static QString registrationSentText();
    // The answer when the request had gone before and waits for the back office.
    static QString registrationPendingText();
    // True for either answer about the registration request, in the language in force.
    static bool isRegistrationNotice(const QString &text);

private:
    QFuture<QList<QJSValue>> registrationPath();
    QFuture<QList<QJSValue>> tokenPath();
    void storeLogin();

    IPointService *pointService = nullptr;
    QString domain;
};
