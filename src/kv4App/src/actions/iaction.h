#pragma once

#include "pageservices.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

class AppEnv;
class IAppCore;

// An operation the screens ask for by name: created for one call, run once
// on the main thread and deleted afterwards.
class IAction : public QObject
{
    Q_OBJECT
public:
    // `root` is the main window; it may be gone (or null) by the time the action reports.
    IAction(IAppCore *core, const AppEnv *env, const PageServices &services, QObject *root);
    ~IAction() override;

    // The action's work; a failure arrives as an exception in the future.
    virtual QFuture<void> run() = 0;
    // Runs `run()` at once (on the action's thread, where it is called); an
    // exception thrown by `run()` itself is carried by the returned future.
    QFuture<void> execute();
    // Opens the main window's status dialog as an error with the two texts
    // (one event-loop pass later); nothing when the window or its dialog is gone.
    void showStatusDialog(const QString &title, const QString &text);

protected:
    PageServices services;
    IAppCore *core = nullptr;
    const AppEnv *env = nullptr;
    QPointer<QObject> root;
};
