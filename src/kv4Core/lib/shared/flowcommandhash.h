#pragma once

#include <QJsonObject>
#include <QString>

// One row of the command journal `flow_commands_hash`, as the reader returns it.
struct FlowCommandHash
{
    QString entityUuid;
    QString errorMessage;     // empty for NULL
    QString errorDescription; // empty for NULL
    QString commandName;
    QJsonObject flowArgs;     // empty when the stored text is not a JSON object
    bool isFinished = false;
};
