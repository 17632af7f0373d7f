#pragma once

// Read questions about one discount, by its id.
class DiscountLogic
{
public:
    explicit DiscountLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
