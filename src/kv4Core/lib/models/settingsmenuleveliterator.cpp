#include "settingsmenuleveliterator.h"

#include "models/settingsmenuitem.h"

SettingsMenuLevelIterator::SettingsMenuLevelIterator(AMenu &menu)
{
    QList<SettingsMenuItem *> level;
    for (SettingsMenuItem &item : menu.items)
        level << &item;
    while (!level.isEmpty()) {
        m_items << level;
        QList<SettingsMenuItem *> below;
        for (SettingsMenuItem *item : std::as_const(level)) {
            if (!item->hasVariants())
                continue;
            for (const QString &name : item->variantNames()) {
                if (item->variantMenu(name).items.isEmpty())
                    continue;
                for (SettingsMenuItem &child : item->variantMenuRef(name).items)
                    below << &child;
            }
        }
        level = below;
    }
}
