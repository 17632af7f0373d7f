#pragma once

#include <QString>

// The keys every message between the terminals of a point carries.
namespace PeerMessageKey {
inline const QString Type = QStringLiteral("type");
inline const QString Cmd = QStringLiteral("cmd");
inline const QString RequestId = QStringLiteral("request_id");
inline const QString From = QStringLiteral("from");
inline const QString To = QStringLiteral("to");
inline const QString Payload = QStringLiteral("payload");
} // namespace PeerMessageKey
