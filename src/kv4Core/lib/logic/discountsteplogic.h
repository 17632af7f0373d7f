#pragma once

// Read questions about one discount step, by its id.
class DiscountStepLogic
{
public:
    explicit DiscountStepLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
