#pragma once

// Read questions about receipt items as the screens show them.
class ReceiptItemViewLogic
{
public:
    ReceiptItemViewLogic() = default;
};
