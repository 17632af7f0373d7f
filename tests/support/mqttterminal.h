#pragma once

#include "testappcore.h"

#include <QString>

#include <memory>

class MqttSyncDBService;

// A terminal of one sales point that synchronises through the broker on
// 127.0.0.1:`port`: a whole core over a point database of its own, the
// terminal id `id` (a master), two orders ("o-1", "o-2", "created") and its
// MQTT transport, built but not run.
struct MqttTerminal
{
    static constexpr QLatin1StringView Packed{"o-1"};
    static constexpr QLatin1StringView Answered{"o-2"};

    MqttTerminal(quint16 port, const QString &id, int userId);
    ~MqttTerminal();

    // Runs the status flow on order `uuid`; whether it succeeded.
    bool setStatus(const QString &uuid, const QString &status);
    // The status the order holds in this process's point database.
    static QString storedStatus(const QString &uuid);
    // The order's "updated_at" there (seconds): a change stamped in the same second is no newer.
    static qint64 storedUpdatedAt(const QString &uuid);

    TestAppCore app;
    std::unique_ptr<MqttSyncDBService> service;
    // The change sets this terminal handed on for the back office (one per applied message).
    int passes = 0;
};
