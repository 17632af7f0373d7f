#pragma once

#include <QList>

class AMenu;
class SettingsMenuItem;

// The full walk over a settings tree, depth first: each item, then the items
// of each of its variant menus in the order of its variant names (a name
// listed twice is walked twice), whether selected or not. The tree must not
// change shape while the walk runs.
class SettingsMenuIterator
{
public:
    explicit SettingsMenuIterator(AMenu &menu);

    bool hasNext() const { return m_next < m_items.size(); }
    SettingsMenuItem &next() { return *m_items.at(m_next++); }

private:
    void collect(AMenu &menu);

    QList<SettingsMenuItem *> m_items;
    qsizetype m_next = 0;
};
