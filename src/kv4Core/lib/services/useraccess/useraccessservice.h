#pragma once

#include "appcore/iservice.h"

#include <QHash>
#include <QString>

class AppEnv;

// The user access rights of the terminal. Each position of the signed-in
// user's rights string is one right: 'd' refuses it, 'a' grants it, 'i' asks
// for another user's PIN (not offered yet; `accessTo` grants it without one).
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env = nullptr, QObject *parent = nullptr);

    // Whether the signed-in user may perform `action`, at once and without
    // asking for a PIN: false for a name not in the table and for a user
    // without a rights string, true past the end of the string, and otherwise
    // true unless the right is marked 'd'.
    bool accessTo(const QString &action) const;
    bool accessTo(int code) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    AppEnv *m_env = nullptr;
    const QHash<QString, int> m_actionCodes;
};
