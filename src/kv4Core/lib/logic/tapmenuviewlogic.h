#pragma once

// Read questions about the tap menu as the screens show it.
class TapMenuViewLogic
{
public:
    TapMenuViewLogic() = default;
};
