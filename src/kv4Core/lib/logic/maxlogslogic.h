#pragma once

// Read questions about the loyalty-service log.
class MaxLogsLogic
{
public:
    MaxLogsLogic() = default;
};
