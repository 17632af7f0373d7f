#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <QStringList>

// Script callbacks for the slots that answer through one (a QJSValue called
// with a message and a description): each call is recorded as
// "tag:message|description", in the order the calls came.
class ScriptCallbacks
{
public:
    ScriptCallbacks();

    // A callback whose calls are recorded under `tag`.
    QJSValue callback(const QString &tag);
    QStringList answers();

private:
    QJSEngine m_js;
    QJSValue m_make;
};
