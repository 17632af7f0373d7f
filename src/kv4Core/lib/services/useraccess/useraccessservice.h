#pragma once

#include "appcore/iservice.h"

#include <QString>

class AppEnv;

// The user access rights of the terminal: each position of the signed-in
// user's rights string is one right ('d' refuses it). This is the least form:
// the synchronous checks of actions and views that the flows ask.
class UserAccessService : public IService
{
    Q_OBJECT
public:
    explicit UserAccessService(AppEnv *env = nullptr, QObject *parent = nullptr) : IService(parent), m_env(env) {}

    // May the signed-in user perform the action? False for an unknown name or
    // an empty rights string; true past the end of the string; otherwise true
    // unless the position holds 'd'.
    bool accessTo(const QString &action) const;
    // May the signed-in user see the view? True only when its position holds 'a'.
    bool viewTo(const QString &view) const;

public Q_SLOTS:
    void run() override {}
    void stop() override {}

private:
    QString rights() const;

    AppEnv *m_env = nullptr;
};
