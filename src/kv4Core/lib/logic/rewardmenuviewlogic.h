#pragma once

// Read questions about the reward menu as the screens show it.
class RewardMenuViewLogic
{
public:
    RewardMenuViewLogic() = default;
};
