#pragma once

// Read questions about one nomenclature record, by its id.
class NomenclatureLogic
{
public:
    explicit NomenclatureLogic(int id) : m_id(id) {}

    int id() const { return m_id; }

private:
    int m_id = 0;
};
