#include "scriptcallbacks.h"

#include <QVariant>

ScriptCallbacks::ScriptCallbacks()
{
    m_js.globalObject().setProperty(QStringLiteral("answers"), m_js.newArray());
    m_make = m_js.evaluate(QStringLiteral(
        "(function (tag) { return function (m, d) { answers.push(tag + ':' + m + '|' + d); }; })"));
}

QJSValue ScriptCallbacks::callback(const QString &tag)
{
    return m_make.call({tag});
}

QStringList ScriptCallbacks::answers()
{
    return m_js.globalObject().property(QStringLiteral("answers")).toVariant().toStringList();
}
