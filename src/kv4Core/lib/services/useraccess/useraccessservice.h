#pragma once

#include "pinattempts.h"
#include "shared/contracts/iservice.h"

#include <QFuture>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <memory>

class AppEnv;
class UserModel;

// The rights of the user signed in at the terminal. Every user carries a rights
// string; the character at position n rules the action or view whose code is n:
// 'a' grants, 'i' grants once another user confirms with their PIN, 'd'
// refuses. A position past the end of the string grants an action (older back
// offices send shorter strings) and refuses a view; any other character refuses.
//
// `can` is the asynchronous check that may ask for a confirming PIN: it emits
// `requestAccess` and holds the one pending request until `pinCodeAccess`
// grants it or `reject` cancels it. `accessTo` and `viewTo` answer at once and
// never ask for a PIN.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env = nullptr, QObject *parent = nullptr);
    ~UserAccessService() override;

    bool accessTo(const QString &action) const;
    bool accessTo(int code) const;
    bool viewTo(const QString &view) const;
    bool viewTo(int code) const;
    // The stricter check of an action that cannot be undone: the rights
    // string must name it, with 'a'. A position past the end of the string,
    // which `accessTo` grants, refuses here, and so does 'i', since no PIN is
    // asked. Unknown names refuse as in `accessTo`.
    bool accessExplicitlyTo(const QString &action) const;

    // The code of an action or a view; -1 for a name in no table.
    int actionCode(const QString &action) const { return m_actionCodes.value(action, -1); }
    int viewCode(const QString &view) const { return m_viewCodes.value(view, -1); }

    // The bound on PIN guesses at this terminal: every look-up of a member
    // of staff by PIN (unlock, user set-up, confirmation) goes through it.
    PinAttempts &pinAttempts() { return m_pinAttempts; }

Q_SIGNALS:
    // A check waits for another user's PIN.
    void requestAccess();

public Q_SLOTS:
    void run() override {}
    void stop() override {}

    // The callback gets false when granted, true for an unknown action and a
    // text for a user without rights; a refusal, a cancel or a replacement
    // answer the text "Нет доступа".
    void can(QString action, QJSValue cb);
    QFuture<void> can(QString action);
    // Finishes when granted, fails when refused, is cancelled when the request
    // is rejected or replaced by a newer one.
    QFuture<void> can(QStringList actions);
    // True when the user with this PIN grants the pending request.
    bool pinCodeAccess(QString pin);
    void reject();

private:
    enum class Verdict { Granted, Refused, PinRequired };
    struct Request;

    static Verdict verdict(const QString &rights, const QList<int> &codes);
    QString currentRights() const;
    void replaceRequest(std::unique_ptr<Request> request);
    void grant();
    void refuse();
    void cancel();
    bool knownAction(int code) const;
    bool actionAllowed(int code) const;
    bool heldOutright(int code) const;

    AppEnv *m_env = nullptr;
    UserModel *m_users = nullptr;
    QHash<QString, int> m_viewCodes;
    QHash<QString, int> m_actionCodes;
    QRecursiveMutex m_mutex;
    std::unique_ptr<Request> m_request;
    PinAttempts m_pinAttempts;
};
