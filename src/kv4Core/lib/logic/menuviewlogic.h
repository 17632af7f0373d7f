#pragma once

// Read questions about the menu as the screens show it.
class MenuViewLogic
{
public:
    MenuViewLogic() = default;
};
