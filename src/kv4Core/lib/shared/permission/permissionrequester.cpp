#include "permissionrequester.h"

#include <QMetaObject>
#include <QPointer>

namespace {

PermissionRequester::Platform desktopPlatform()
{
    return {[](const Permission &) { return PermissionStatus::Granted; },
            [](const Permission &, std::function<void(PermissionStatus)> answer) {
                answer(PermissionStatus::Granted);
            }};
}

PermissionRequester::Platform &platform()
{
    static PermissionRequester::Platform current = desktopPlatform();
    return current;
}

} // namespace

PermissionStatus PermissionRequester::checkPermission(const Permission &permission)
{
    return platform().check(permission);
}

void PermissionRequester::requestPermission(const Permission &permission, QObject *context,
                                            std::function<void(PermissionStatus)> callback)
{
    QPointer<QObject> guard(context);
    platform().request(permission, [guard, callback = std::move(callback)](PermissionStatus status) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard, [callback, status] { callback(status); }, Qt::QueuedConnection);
    });
}

PermissionRequester::Platform PermissionRequester::setPlatform(Platform replacement)
{
    Platform previous = platform();
    platform() = replacement.check && replacement.request ? std::move(replacement) : desktopPlatform();
    return previous;
}
