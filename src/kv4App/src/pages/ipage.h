#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AppEnv;

// The base of the native objects behind the screens: a screen tells its page
// object when it is shown (`enabled`) and when it is left (`disabled`).
class IPage : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    IPage(AppEnv *env, QObject *parent);
    ~IPage() override;

public Q_SLOTS:
    virtual void enabled() = 0;
    virtual void disabled() = 0;

protected:
    AppEnv *env = nullptr;
};
