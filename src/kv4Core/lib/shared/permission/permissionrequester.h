#pragma once

#include "shared/permission/permission.h"

#include <QObject>

#include <functional>

// Asks the platform for permissions. The desktop platforms this terminal runs on
// have no permission prompts: every permission counts as granted. Tests replace
// the platform to see the other answers.
class PermissionRequester
{
public:
    struct Platform
    {
        std::function<PermissionStatus(const Permission &)> check;
        // Answers later through the callback.
        std::function<void(const Permission &, std::function<void(PermissionStatus)>)> request;
    };

    PermissionRequester() = delete;

    static PermissionStatus checkPermission(const Permission &permission);
    // The answer arrives on the thread of `context`, through the event loop.
    static void requestPermission(const Permission &permission, QObject *context,
                                  std::function<void(PermissionStatus)> callback);

    // Replaces the platform; an empty platform restores the desktop one. Returns the previous.
    static Platform setPlatform(Platform platform);
};
