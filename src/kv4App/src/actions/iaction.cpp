/*
 * Turns an exception thrown by run() into a failed future, so callers of execute() meet both kinds
 * of failure in one place.
 */
#include "iaction.h"

#include <QVariant>

#include <exception>

IAction::IAction(IAppCore *core, const AppEnv *env, const PageServices &services, QObject *root)
    : QObject(nullptr), services(services), core(core), env(env), root(root)
{
}

IAction::~IAction() = default;

QFuture<void> IAction::execute()
{
    try {
        return run();
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

void IAction::showStatusDialog(const QString &title, const QString &text)
{
    if (!root)
        return;
    QObject *dialog = root->findChild<QObject *>(QStringLiteral("main.status_dialog"));
    if (!dialog)
        return;
    // Called by name with QVariant arguments, the form in which a QML function takes its
    // parameters.
    QMetaObject::invokeMethod(dialog, "show", Qt::QueuedConnection, Q_ARG(QVariant, title), Q_ARG(QVariant, text),
                              Q_ARG(QVariant, true));
}
