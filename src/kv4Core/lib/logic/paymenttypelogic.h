#pragma once

// Read questions about payment types.
class PaymentTypeLogic
{
public:
    explicit PaymentTypeLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
