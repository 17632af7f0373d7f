#include "pointterminals.h"

#include "services/env/pointterminalconfig.h"

#include <algorithm>

bool PointTerminals::admits(const PointTerminalConfig &config, std::optional<int> terminalUserId,
                            const QString &clientName)
{
    if (config.terminals.isEmpty())
        return true;
    return std::any_of(config.terminals.cbegin(), config.terminals.cend(),
                       [&](const PointTerminalConfig::PointTerminal &terminal) {
                           // A negative id is no id: an entry or a sender without one matches nothing.
                           if (terminalUserId)
                               return *terminalUserId >= 0 && terminal.terminal_user_id == *terminalUserId;
                           return !clientName.isEmpty() && terminal.name == clientName;
                       });
}
