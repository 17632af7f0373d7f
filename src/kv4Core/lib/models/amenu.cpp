#include "amenu.h"

#include "models/settingsmenuitem.h"
#include "models/settingsmenuiterator.h"

#include <QJsonArray>

namespace {

// The visible walk over `menu`, const or not: each item, then the items of
// the variant its value selects, before the next item.
template <typename Menu, typename Visit>
void walkVisibleItems(Menu &menu, Visit &visit)
{
    for (auto &item : menu.items) {
        visit(item);
        if (auto *variant = item.selectedVariant())
            walkVisibleItems(*variant, visit);
    }
}

} // namespace

AMenu::AMenu() = default;
AMenu::AMenu(const QVariant &realValue) : m_realValue(realValue) {}
AMenu::AMenu(const AMenu &other) = default;
AMenu::AMenu(AMenu &&other) noexcept = default;
AMenu &AMenu::operator=(const AMenu &other) = default;
AMenu &AMenu::operator=(AMenu &&other) noexcept = default;
AMenu::~AMenu() = default;

SettingsMenuItem &AMenu::addItem(const QString &name, const QVariant &value, const QString &realName,
                                 const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
                                 const QString &comment, int widgetType)
{
    SettingsMenuItem item(name, value, realName, realValue, usefulLevel, isRequired, comment, widgetType);
    item.setLevel(m_level);
    items.append(item);
    return items.last();
}

void AMenu::addTitle(const QString &name, EUsefulTypes usefulLevel)
{
    SettingsMenuItem title(name, QVariant(), name, QVariant(), usefulLevel, false);
    title.setIsTitle(true);
    title.setLevel(m_level);
    items.append(title);
}

QList<SettingsMenuItem *> AMenu::visibleItems()
{
    QList<SettingsMenuItem *> walked;
    auto visit = [&walked](SettingsMenuItem &item) { walked << &item; };
    walkVisibleItems(*this, visit);
    return walked;
}

QList<SettingsMenuItem *> AMenu::findAllByRealName(const QString &realName)
{
    QList<SettingsMenuItem *> found;
    for (SettingsMenuIterator it(*this); it.hasNext();) {
        SettingsMenuItem &item = it.next();
        if (item.realName() == realName)
            found << &item;
    }
    return found;
}

SettingsMenuItem *AMenu::findByRealName(const QString &realName)
{
    for (SettingsMenuIterator it(*this); it.hasNext();) {
        SettingsMenuItem &item = it.next();
        if (item.realName() == realName)
            return &item;
    }
    return nullptr;
}

QVariantMap AMenu::toValueMap() const
{
    QVariantMap values;
    auto visit = [&values](const SettingsMenuItem &item) { values.insert(item.name(), item.value()); };
    walkVisibleItems(*this, visit);
    return values;
}

QVariantMap AMenu::toRealValueMap() const
{
    QVariantMap values;
    auto visit = [&values](const SettingsMenuItem &item) {
        if (!item.isTitle())
            values.insert(item.realName(), item.realValue());
    };
    walkVisibleItems(*this, visit);
    return values;
}

bool AMenu::fromJson(const QJsonObject &json)
{
    const QJsonArray array = json.value(QLatin1String("items")).toArray();
    for (const QJsonValue &element : array) {
        SettingsMenuItem item(QString(), QVariant(), QString(), QVariant(), UsefulEveryone, true);
        item.fromJson(element.toObject());
        items.append(item);
    }
    m_level = json.value(QLatin1String("level")).toInt();
    m_realValue = json.value(QLatin1String("real_value")).toVariant();
    return !array.isEmpty();
}

QJsonObject AMenu::toJson() const
{
    QJsonArray array;
    for (const SettingsMenuItem &item : items)
        array.append(item.toJson());
    return {{QStringLiteral("items"), array},
            {QStringLiteral("level"), m_level},
            {QStringLiteral("real_value"), QJsonValue::fromVariant(m_realValue)}};
}

void AMenu::detachTree()
{
    items.detach();
    for (SettingsMenuItem &item : items) {
        item.m_options.detach();
        for (AMenu &variant : item.m_options)
            variant.detachTree();
    }
}

bool AMenu::operator==(const AMenu &other) const
{
    if (items.size() != other.items.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).name() != other.items.at(i).name())
            return false;
    }
    return true;
}

QDataStream &operator<<(QDataStream &out, const AMenu &menu)
{
    out << qint64(menu.items.size());
    for (const SettingsMenuItem &item : menu.items)
        out << item;
    return out << qint32(menu.level()) << menu.realValue();
}

QDataStream &operator>>(QDataStream &in, AMenu &menu)
{
    AMenu read = menu;
    qint64 count = 0;
    in >> count;
    for (qint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        SettingsMenuItem item(QString(), QVariant(), QString(), QVariant(), UsefulEveryone, true);
        in >> item;
        if (in.status() == QDataStream::Ok)
            read.items.append(item);
    }
    qint32 level = 0;
    QVariant realValue;
    in >> level >> realValue;
    if (in.status() != QDataStream::Ok || count < 0)
        return in;
    read.setLevel(level);
    read.m_realValue = realValue;
    menu = read;
    return in;
}
