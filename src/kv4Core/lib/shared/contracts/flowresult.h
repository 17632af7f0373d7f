#pragma once

#include <QJSValue>
#include <QList>
#include <QMetaType>
#include <QString>

// The result list of a flow run, unchanged: empty on success, [message,
// description] on failure.
class FlowResult
{
public:
    FlowResult() = default;
    explicit FlowResult(QList<QJSValue> values) : m_values(std::move(values)) {}

    QList<QJSValue> values() const { return m_values; }
    // The first element as text; empty for an empty list.
    QString message() const { return m_values.isEmpty() ? QString() : m_values.at(0).toString(); }
    // The second element as text; empty when the list is shorter.
    QString description() const { return m_values.size() < 2 ? QString() : m_values.at(1).toString(); }
    // Not empty, and the first element converts to true.
    bool isError() const { return !m_values.isEmpty() && m_values.at(0).toBool(); }

private:
    QList<QJSValue> m_values;
};
Q_DECLARE_METATYPE(FlowResult)
