#include "settingsmenuitem.h"

SettingsMenuItem::SettingsMenuItem(const QString &name, const QVariant &value, const QString &realName,
                                   const QVariant &realValue, EUsefulTypes usefulLevel, bool isRequired,
                                   const QString &comment, int widgetType)
    : m_name(name), m_value(value), m_realName(realName.isEmpty() ? name : realName),
      m_realValue(realValue == QVariant() ? value : realValue), m_widgetType(widgetType),
      m_usefulLevel(usefulLevel), m_isRequired(isRequired), m_comment(comment)
{
}

QString SettingsMenuItem::widgetTypeName() const
{
    switch (m_widgetType) {
    case 1: return QStringLiteral("switch");
    case 2: return QStringLiteral("filePicker");
    case 3: return QStringLiteral("cameraPicker");
    default: return QString();
    }
}

void SettingsMenuItem::setValue(const QVariant &value)
{
    m_value = value;
    const QString text = value.toString();
    m_realValue = m_menuNames.contains(text) ? m_options[text].realValue() : value;
}

AMenu &SettingsMenuItem::addVariant(const QString &name, const QVariant &realValue)
{
    m_menuNames << name;
    AMenu menu(realValue);
    menu.setLevel(m_level + 1);
    return *m_options.insert(name, menu);
}

void SettingsMenuItem::clearVariants()
{
    m_menuNames.clear();
    m_options.clear();
}

void SettingsMenuItem::setVariants(const QStringList &names)
{
    const QString kept = m_value.toString();
    clearVariants();
    for (const QString &name : names)
        addVariant(name, name);
    if (!kept.isEmpty())
        setValue(kept);
    else
        setValue(names.isEmpty() ? QString(QLatin1String("")) : names.first());
}

QVariant SettingsMenuItem::variantNameFor(const QVariant &realValue) const
{
    for (const QString &name : m_menuNames) {
        if (m_options.value(name).realValue() == realValue)
            return name;
    }
    return {};
}

AMenu SettingsMenuItem::variantMenu(const QString &name) const
{
    return m_options.value(name);
}

AMenu &SettingsMenuItem::variantMenuRef(const QString &name)
{
    return m_options[name];
}

void SettingsMenuItem::setFiles(const QJsonArray &files)
{
    m_widgetType = 2;
    m_realValue = QVariant(files);
}

const AMenu *SettingsMenuItem::selectedVariant() const
{
    if (m_options.isEmpty())
        return nullptr;
    for (const QString &name : m_menuNames) {
        if (QVariant(name) != m_value)
            continue;
        const auto found = m_options.constFind(m_value.toString());
        return found == m_options.cend() ? nullptr : &found.value();
    }
    return nullptr;
}

AMenu *SettingsMenuItem::selectedVariant()
{
    if (!std::as_const(*this).selectedVariant())
        return nullptr;
    return &m_options.find(m_value.toString()).value();
}

bool SettingsMenuItem::fromJson(const QJsonObject &json)
{
    m_name = json.value(QLatin1String("name")).toString();
    m_value = json.value(QLatin1String("value")).toVariant();
    m_realName = json.value(QLatin1String("real_name")).toString();
    m_realValue = json.value(QLatin1String("real_value")).toVariant();
    m_level = json.value(QLatin1String("level")).toInt();
    m_usefulLevel = EUsefulTypes(json.value(QLatin1String("usefulLevel")).toInt());
    m_isTitle = json.value(QLatin1String("isTitle")).toBool();
    m_isRequired = json.value(QLatin1String("isRequired")).toBool();
    m_comment = json.value(QLatin1String("comment")).toString();
    m_menuNames.clear();
    const QJsonArray names = json.value(QLatin1String("m_menu_names")).toArray();
    for (const QJsonValue &name : names)
        m_menuNames << name.toString();
    const QJsonObject options = json.value(QLatin1String("options")).toObject();
    for (const QString &name : std::as_const(m_menuNames))
        m_options[name].fromJson(options.value(name).toObject());
    return true;
}

QJsonObject SettingsMenuItem::toJson() const
{
    QJsonObject options;
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
        options.insert(it.key(), it.value().toJson());
    return {
        {QStringLiteral("name"), m_name},
        {QStringLiteral("value"), QJsonValue::fromVariant(m_value)},
        {QStringLiteral("real_name"), m_realName},
        {QStringLiteral("real_value"), QJsonValue::fromVariant(m_realValue)},
        {QStringLiteral("level"), m_level},
        {QStringLiteral("m_menu_names"), QJsonArray::fromStringList(m_menuNames)},
        {QStringLiteral("usefulLevel"), int(m_usefulLevel)},
        {QStringLiteral("isTitle"), m_isTitle},
        {QStringLiteral("isRequired"), m_isRequired},
        {QStringLiteral("comment"), m_comment},
        {QStringLiteral("options"), options},
    };
}

QDataStream &operator<<(QDataStream &out, const SettingsMenuItem &item)
{
    return out << item.m_name << item.m_value << item.m_realName << item.m_realValue << item.m_options
               << item.m_menuNames << qint32(item.m_level) << item.m_usefulLevel << item.m_isTitle
               << item.m_isRequired << item.m_comment;
}

QDataStream &operator>>(QDataStream &in, SettingsMenuItem &item)
{
    SettingsMenuItem read(QString(), QVariant(), QString(), QVariant(), UsefulEveryone, true);
    qint32 level = 0;
    in >> read.m_name >> read.m_value >> read.m_realName >> read.m_realValue >> read.m_options >>
        read.m_menuNames >> level >> read.m_usefulLevel >> read.m_isTitle >> read.m_isRequired >> read.m_comment;
    read.m_level = level;
    if (in.status() == QDataStream::Ok)
        item = read;
    return in;
}
