#pragma once

#include <QString>

#include <optional>

class PointTerminalConfig;

// Who may hand this terminal change sets, commands and runs, whatever the
// transport: when "point-terminal-config" lists the sales point's terminals,
// only a terminal on that list (by the terminal user id it announced) or a
// client whose announced name is on it; with no list, anyone.
namespace PointTerminals {

bool admits(const PointTerminalConfig &config, std::optional<int> terminalUserId, const QString &clientName);

} // namespace PointTerminals
