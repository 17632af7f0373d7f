#pragma once

#include <QDataStream>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

#include "models/eusefultypes.h"

class SettingsMenuItem;

// One menu of a settings tree: its items in display order, the nesting level
// of those items and, for the menu of a variant, the real value its item takes
// while the variant is selected. A plain value with an implicitly shared item
// list; two menus are equal when their items have the same names in the same
// order, whatever their values.
class AMenu
{
public:
    AMenu();
    explicit AMenu(const QVariant &realValue);
    AMenu(const AMenu &other);
    AMenu(AMenu &&other) noexcept;
    AMenu &operator=(const AMenu &other);
    AMenu &operator=(AMenu &&other) noexcept;
    ~AMenu();

    QList<SettingsMenuItem> items;

    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    QVariant realValue() const { return m_realValue; }

    // Appends an item at this menu's level and returns it.
    SettingsMenuItem &addItem(const QString &name, const QVariant &value, const QString &realName = QString(),
                              const QVariant &realValue = QVariant(), EUsefulTypes usefulLevel = UsefulEveryone,
                              bool isRequired = true, const QString &comment = QString(), int widgetType = 0);
    // Appends a heading: no value, not required.
    void addTitle(const QString &name, EUsefulTypes usefulLevel);

    // The visible walk: each item, followed by the items of its selected variant.
    QList<SettingsMenuItem *> visibleItems();
    // The first item of the full walk (unselected variants included) with that real name.
    SettingsMenuItem *findByRealName(const QString &realName);
    QList<SettingsMenuItem *> findAllByRealName(const QString &realName);

    // name to value over the visible walk, headings included (a later name wins).
    QVariantMap toValueMap() const;
    // real name to real value over the visible walk, headings left out.
    QVariantMap toRealValueMap() const;

    // Appends the items of "items" and takes "level" and "real_value"; true
    // when at least one item was read.
    bool fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // Gives every list and map of the tree storage of its own, so that
    // pointers into it stay this menu's alone.
    void detachTree();

    bool operator==(const AMenu &other) const;
    bool operator!=(const AMenu &other) const { return !(*this == other); }

private:
    friend QDataStream &operator>>(QDataStream &in, AMenu &menu);

    int m_level = 0;
    QVariant m_realValue;
};

QDataStream &operator<<(QDataStream &out, const AMenu &menu);
// A stream that ends early or holds nonsense leaves the menu as it was.
QDataStream &operator>>(QDataStream &in, AMenu &menu);

Q_DECLARE_METATYPE(AMenu)
