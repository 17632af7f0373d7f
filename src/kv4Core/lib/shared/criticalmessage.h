#pragma once

#include <QString>

#include <functional>

// Shows a critical message to the operator: a message box with one OK button
// when the application has widgets on a real screen (returns when it is
// closed), a log record otherwise (also under the offscreen platform). Tests
// replace the handler.
void showCriticalMessage(const QString &title, const QString &text);

using CriticalMessageHandler = std::function<void(const QString &title, const QString &text)>;
// An empty handler restores the default. Returns the previous one.
CriticalMessageHandler setCriticalMessageHandler(CriticalMessageHandler handler);
