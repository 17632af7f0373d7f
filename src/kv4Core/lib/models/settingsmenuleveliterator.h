#pragma once

#include <QList>

class AMenu;
class SettingsMenuItem;

// The level-order walk over a settings tree: the items of the menu, then the
// items of all their variant menus (items in order and, within an item, the
// variants in the order of its names), and so on until a level is empty.
class SettingsMenuLevelIterator
{
public:
    explicit SettingsMenuLevelIterator(AMenu &menu);

    bool hasNext() const { return m_next < m_items.size(); }
    SettingsMenuItem &next() { return *m_items.at(m_next++); }

private:
    QList<SettingsMenuItem *> m_items;
    qsizetype m_next = 0;
};
