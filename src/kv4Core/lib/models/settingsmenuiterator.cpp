#include "settingsmenuiterator.h"

#include "models/settingsmenuitem.h"

SettingsMenuIterator::SettingsMenuIterator(AMenu &menu)
{
    collect(menu);
}

void SettingsMenuIterator::collect(AMenu &menu)
{
    for (SettingsMenuItem &item : menu.items) {
        m_items << &item;
        if (!item.hasVariants())
            continue;
        for (const QString &name : item.variantNames()) {
            // Looked up without creating a menu for a name that has none.
            if (item.variantMenu(name).items.isEmpty())
                continue;
            collect(item.variantMenuRef(name));
        }
    }
}
